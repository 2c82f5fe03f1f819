// What the chart manager's log says it averaged: the tests read the points of
// a maintenance run from its "aggregate" lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/courier/lstream.h"

namespace wardex::test {

// The "ChartManager: aggregate " lines that run() logs, without that prefix.
inline std::vector<std::string> aggregatesLoggedBy(const std::function<void()>& run)
{
	const std::string prefix = "ChartManager: aggregate ";
	zt::LogCapture log;
	run();
	std::vector<std::string> aggregates;
	for (const std::string& line : log.lines())
		if (line.rfind(prefix, 0) == 0)
			aggregates.push_back(line.substr(prefix.size()));
	return aggregates;
}

}  // namespace wardex::test
