// What the programs leave in the log folder: the debug dump files, and the
// parts of a stamped log line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace wardex::test {

// The debug dump files ("wardex-dump-*.txt") in dir, full paths, sorted.
std::vector<std::string> debugDumpFiles(const std::string& dir);
// The whole content of a file; "" when it cannot be read.
std::string fileText(const std::string& path);
// How many times part stands in text (a log, a page), overlaps counted.
size_t occurrences(const std::string& text, const std::string& part);

// A log line taken apart: "2026-12-14T17:30:01.123Z INFO  text".
struct StampedLine {
	std::string stamp;  // "2026-12-14T17:30:01.123Z"
	std::string level;  // "DEBUG", "INFO", "WARN" or "ERROR"
	std::string text;
};
// nullopt when the line does not have that form.
std::optional<StampedLine> parseStampedLine(const std::string& line);

}  // namespace wardex::test
