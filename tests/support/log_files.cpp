/*
 * Finds and reads the files of a log folder and picks log text apart, answering a missing folder,
 * an unreadable file or a malformed line with an empty result instead of an exception.
 */
#include "tests/support/log_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace wardex::test {

std::vector<std::string> debugDumpFiles(const std::string& dir)
{
	std::vector<std::string> files;
	std::error_code ec;
	// With ec given, a folder that cannot be opened yields no entries instead of throwing.
	for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
		std::string name = entry.path().filename().string();
		if (name.rfind("wardex-dump-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
			files.push_back(entry.path().string());
	}
	// Directory iteration has no defined order.
	std::sort(files.begin(), files.end());
	return files;
}

std::string fileText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<StampedLine> parseStampedLine(const std::string& line)
{
	static const std::regex form(
		R"(^(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])T([01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{3}Z) (DEBUG|INFO |WARN |ERROR) (.*)$)");
	std::smatch m;
	if (!std::regex_match(line, m, form))
		return std::nullopt;
	std::string level = m[5].str();
	// The form pads levels to five characters, so "INFO " becomes "INFO" here.
	level.erase(level.find_last_not_of(' ') + 1);
	return StampedLine{m[1].str(), level, m[6].str()};
}

size_t occurrences(const std::string& text, const std::string& part)
{
	size_t n = 0;
	// Moving on by one character counts overlaps: "aa" stands twice in "aaa".
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		n++;
	return n;
}

}  // namespace wardex::test
