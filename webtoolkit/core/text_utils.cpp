/*
 * Small, independent helpers that keep no state between calls. Some rewrite their argument in
 * place, the others return a new string or fill a vector given by the caller. The one with real
 * control flow is replaceVals, which edits the text while scanning it and therefore needs its two
 * limits.
 */
#include "webtoolkit/core/text_utils.h"

#include "platform/bedrock/hex.h"
#include "platform/bedrock/percent.h"

#include <ctime>

namespace ovk {

void fixString(std::string& text) { text = zt::percentDecode(text, true); }

void replaceVals(std::string& text, const std::map<std::string, std::string>& values, char delimiter)
{
	if (values.empty())
		return;
	size_t replacements = 0;
	size_t pos = 0;
	while (pos < text.size()) {
		if (text[pos] != delimiter) {
			++pos;
			continue;
		}
		size_t close = text.find(delimiter, pos + 1);
		// Without a closing delimiter the name runs to the end of the text.
		size_t nameEnd = close == std::string::npos ? text.size() : close;
		// Two delimiters in a row enclose no name and are both left in place.
		if (nameEnd == pos + 1) {
			pos += 2;
			continue;
		}
		auto it = values.find(text.substr(pos + 1, nameEnd - pos - 1));
		// The closing delimiter of an unknown name may open the next one: with only a known,
		// "$x$a$" still has its a replaced.
		if (it == values.end()) {
			pos += 2;
			continue;
		}
		// Checked before the edit, so the text is left whole when a limit is hit.
		if (++replacements > kMaxReplacements || text.size() + it->second.size() > kMaxExpandedSize)
			return;
		size_t removed = (close == std::string::npos ? text.size() : close + 1) - pos;
		text.replace(pos, removed, it->second);
		++pos;
	}
}

void explode(const std::string& separator, const std::string& text, std::vector<std::string>& pieces)
{
	pieces.clear();
	if (separator.empty()) {
		if (!text.empty())
			pieces.push_back(text);
		return;
	}
	size_t start = 0;
	while (start <= text.size()) {
		size_t at = text.find(separator, start);
		size_t end = at == std::string::npos ? text.size() : at;
		// Skips empty pieces: "a,,b," gives a and b.
		if (end > start)
			pieces.push_back(text.substr(start, end - start));
		if (at == std::string::npos)
			break;
		start = at + separator.size();
	}
}

std::string implode(const std::string& separator, const std::vector<int>& numbers)
{
	std::string text;
	for (size_t i = 0; i < numbers.size(); ++i) {
		if (i)
			text += separator;
		text += std::to_string(numbers[i]);
	}
	return text;
}

std::string replaceChar(char from, char to, const std::string& text)
{
	std::string out = text;
	for (char& c : out)
		if (c == from)
			c = to;
	return out;
}

std::string hexDump(const unsigned char* data, size_t length, size_t perLine, bool lineBreaks)
{
	// Avoids a division by zero in the line-break test below.
	if (perLine == 0)
		perLine = 1;
	std::string text = lineBreaks ? "\n" : "";
	for (size_t i = 0; i < length; ++i) {
		zt::appendHexByte(text, data[i]);
		text += ' ';
		if (lineBreaks && (i + 1) % perLine == 0)
			text += "\n";
	}
	// The text starts with a newline in this mode, so back() has a character even for zero bytes.
	if (lineBreaks && text.back() != '\n')
		text += "\n";
	return text;
}

std::string getCurrentTimeAsString(const std::string& format)
{
	time_t now = time(nullptr);
	struct tm utc;
	gmtime_r(&now, &utc);
	char buffer[100];
	// strftime returns 0 when the result does not fit, which gives an empty string and not a cut
	// one.
	size_t n = strftime(buffer, sizeof buffer, format.c_str(), &utc);
	return std::string(buffer, n);
}

}  // namespace ovk
