// Small file and sequence helpers shared by the backup tests (in-process and
// black-box).
#pragma once

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/server/path_exists.h"
#include "tests/support/log_files.h"

namespace backuptest {

using wardex::test::exists;
using wardex::test::fileText;

inline void writeText(const std::string& path, const std::string& text)
{
	std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Whether wanted appear in texts in this order (others may stand between).
inline bool inOrder(const std::vector<std::string>& texts, const std::vector<std::string>& wanted)
{
	auto at = texts.begin();
	for (const std::string& w : wanted)
		if ((at = std::find(at, texts.end(), w)) == texts.end())
			return false;
	return true;
}

// The state texts a subscriber of the settings' state (field 3) is told,
// each once, until one that starts with last (or 30 s of silence).
template <class Watcher>
std::vector<std::string> statesUntil(Watcher& watcher, const std::string& last)
{
	std::vector<std::string> states;
	while (states.empty() || states.back().rfind(last, 0) != 0) {
		auto notice = watcher.receive(std::chrono::seconds(30));
		if (!notice)
			break;
		std::string text = notice->template get<std::string>(3);
		if (states.empty() || states.back() != text)
			states.push_back(text);
	}
	return states;
}

// The older XML export that the import tests read.
inline std::string oldXmlExport()
{
	return fileText(std::string(TEST_SOURCE_DIR) + "/server/xmlimport/fixtures/old_export.xml");
}

}  // namespace backuptest
