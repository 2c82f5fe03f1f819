// File helpers of the toolkit: whole-file reads, removal and directory
// listing by a name pattern.
#pragma once

#include <string>
#include <vector>

namespace ovk {

// True when the removal failed.
bool deleteFile(const std::string& path);
// The whole file into text; false (text untouched) when it cannot be opened.
bool getFileContents(const std::string& path, std::string& text);
// Regular files under base + subPath whose name matches the POSIX extended
// regular expression, as paths relative to base; names starting with "." are
// skipped; directories are entered when recursive.
void getDirList(const std::string& base, const std::string& pattern, std::vector<std::string>& out, bool recursive,
	const std::string& subPath = "");

} // namespace ovk
