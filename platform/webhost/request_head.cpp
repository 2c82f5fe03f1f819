#include "platform/webhost/request_head.h"

#include <strings.h>

#include <cstdint>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Why a Content-Length value the library would read is refused; nullopt for
// a plain decimal number. The library skips the blanks before the value
// but not those after it, so a trailing blank is refused like a letter.
std::optional<FramingFault> lengthFault(std::string_view value)
{
	size_t first = 0;
	while (first < value.size() && isBlank(value[first]))
		first++;
	std::string_view digits = value.substr(first);
	if (digits.empty())
		return FramingFault{400, "empty Content-Length"};
	uint64_t length = 0;
	bool tooLarge = false;
	for (char c : digits) {
		if (c < '0' || c > '9')
			return FramingFault{400, "Content-Length is not a decimal number"};
		unsigned digit = unsigned(c - '0');
		tooLarge |= length > (UINT64_MAX - digit) / 10;
		length = length * 10 + digit;
	}
	if (tooLarge)
		return FramingFault{413, "Request body too large"};
	return std::nullopt;
}

bool isContentLength(std::string_view name)
{
	return name.size() == 14 && strncasecmp(name.data(), "Content-Length", 14) == 0;
}

// The fault of one field line, given whether the line before it was a
// Content-Length field.
std::optional<FramingFault> fieldFault(std::string_view line, bool afterLength)
{
	// A line folded onto a length: the library does not read the two as one
	// value, and would take the body's bytes for the next request.
	if (isBlank(line.front()))
		return afterLength ? std::optional(FramingFault{400, "Content-Length folded over lines"}) : std::nullopt;
	size_t colon = line.find(':');
	if (colon == std::string_view::npos || colon == 0)
		return std::nullopt;  // the library refuses it once, on its own
	std::string_view name = line.substr(0, colon);
	// "Content-Length :" is no Content-Length to the library, which would
	// then take the body for the next request.
	if (isBlank(name.back()))
		return FramingFault{400, "blank between a field name and its colon"};
	if (!isContentLength(name))
		return std::nullopt;
	return lengthFault(line.substr(colon + 1));
}

}  // namespace

HeadReading readRequestHead(std::string_view bytes)
{
	HeadReading head;
	size_t at = 0;
	bool requestLine = true;
	bool afterLength = false;
	while (true) {
		size_t end = bytes.find('\n', at);
		if (end == std::string_view::npos)
			return head;  // not whole yet; no verdict on a partial head
		std::string_view line = bytes.substr(at, end - at);
		if (!line.empty() && line.back() == '\r')
			line.remove_suffix(1);
		at = end + 1;
		if (line.empty()) {
			if (requestLine)
				continue;
			head.whole = true;
			head.bytes = at;
			return head;
		}
		if (requestLine) {
			requestLine = false;
			head.isHead = line.substr(0, 5) == "HEAD ";
			continue;
		}
		if (!head.fault)
			head.fault = fieldFault(line, afterLength);
		afterLength = !isBlank(line.front()) ? isContentLength(line.substr(0, line.find(':'))) : afterLength;
	}
}
