// What the chart manager's log says it averaged: the tests read the points of
// a maintenance run from its "aggregate" lines.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "server/db/locked_log.h"

namespace wardex::test {

// The "ChartManager: aggregate " lines that run() logs, without that prefix.
inline std::vector<std::string> aggregatesLoggedBy(const std::function<void()>& run)
{
	const std::string prefix = "ChartManager: aggregate ";
	std::ostringstream log;
	dbLog().setStream(&log);
	run();
	dbLog().setStream(&std::cout);
	std::vector<std::string> aggregates;
	std::istringstream lines(log.str());
	for (std::string line; std::getline(lines, line);)
		if (line.rfind(prefix, 0) == 0)
			aggregates.push_back(line.substr(prefix.size()));
	return aggregates;
}

}  // namespace wardex::test
