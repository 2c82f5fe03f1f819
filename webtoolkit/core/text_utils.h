// Text helpers the toolkit and its servlets share: form decoding, template
// placeholders, splitting and joining, hexadecimal dumps, MD5 and UTC stamps.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace ovk {

// URL-form decoding in place: "+" becomes a blank, then "%hh" the byte hh.
// A "%" not followed by two hexadecimal digits stays as written.
void fixString(std::string& text);

// Replaces delimiter + name + delimiter by the name's value, values scanned
// again for placeholders. Expansion stops (leaving the rest as it is) after
// kMaxReplacements replacements or once the text passes kMaxExpandedSize, so
// values that name each other cannot grow the text without end.
constexpr size_t kMaxReplacements = 10000;
constexpr size_t kMaxExpandedSize = 1 << 20;
void replaceVals(std::string& text, const std::map<std::string, std::string>& values, char delimiter);

// The non-empty pieces between separators.
void explode(const std::string& separator, const std::string& text, std::vector<std::string>& pieces);
std::string implode(const std::string& separator, const std::vector<int>& numbers);
std::string replaceChar(char from, char to, const std::string& text);

// "%.2x " per byte; with line breaks a newline first, after every perLine
// bytes, and exactly one at the end.
std::string hexDump(const unsigned char* data, size_t length, size_t perLine, bool lineBreaks);

// The hexadecimal MD5 digest of the text; upper-case digits when asked.
std::string md5(const std::string& text, bool upperCase = false);
// The 16 digest bytes.
void md5Digest(const std::string& text, unsigned char digest[16]);

// The current UTC time through strftime; at most 99 characters.
std::string getCurrentTimeAsString(const std::string& format);

} // namespace ovk
