// Small file and sequence helpers shared by the backup tests (in-process and
// black-box).
#pragma once

#include <algorithm>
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

// The older XML export that the import tests read.
inline std::string oldXmlExport()
{
	return fileText(std::string(TEST_SOURCE_DIR) + "/server/xmlimport/fixtures/old_export.xml");
}

}  // namespace backuptest
