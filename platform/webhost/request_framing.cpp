#include "platform/webhost/request_framing.h"

#include <strings.h>

#include <charconv>

#include "platform/kitbag/blanks.h"

namespace {

// The value of the first field called name; null when there is none.
const std::string* firstField(const HeaderFields& fields, const char* name)
{
	for (const auto& [field, value] : fields) {
		if (strcasecmp(field.c_str(), name) == 0)
			return &value;
	}
	return nullptr;
}

// A Content-Length value: decimal digits, blanks around them; nullopt for
// anything else, or a number above 64 bits.
std::optional<uint64_t> lengthValue(const std::string& text)
{
	std::string_view digits = zt::trimmedBlanks(text);
	const char* end = digits.data() + digits.size();
	uint64_t value = 0;
	auto read = std::from_chars(digits.data(), end, value);
	if (digits.empty() || read.ec != std::errc() || read.ptr != end)
		return std::nullopt;
	return value;
}

}  // namespace

std::optional<FramingFault> framingFault(std::string_view version, const HeaderFields& fields)
{
	const std::string* length = nullptr;
	const std::string* coding = nullptr;
	size_t hosts = 0, codings = 0;
	for (const auto& [name, value] : fields) {
		if (strcasecmp(name.c_str(), "Host") == 0) {
			hosts++;
		} else if (strcasecmp(name.c_str(), "Content-Length") == 0) {
			// Repeating the same length is harmless; two lengths leave the
			// end of the body, and so the start of the next request, open
			// to two readings.
			if (length && *length != value)
				return FramingFault{400, "two different Content-Length fields"};
			length = &value;
		} else if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
			codings++;
			coding = &value;
		}
	}
	if (version == "HTTP/1.1" && hosts == 0)
		return FramingFault{400, "no Host field"};
	if (hosts > 1)
		return FramingFault{400, "more than one Host field"};
	// A length and a coding: a server in front that reads the length and
	// this one that reads the chunks would split the bytes into different
	// requests, and a second request hidden in the body would be served.
	if (length && coding)
		return FramingFault{400, "both Content-Length and Transfer-Encoding"};
	if (codings > 1)
		return FramingFault{400, "more than one Transfer-Encoding field"};
	if (coding) {
		std::string_view name = zt::trimmedBlanks(*coding);
		if (name.size() != 7 || strncasecmp(name.data(), "chunked", 7) != 0)
			return FramingFault{501, "transfer coding " + std::string(name) + " not implemented"};
	}
	return std::nullopt;
}

std::optional<FramingFault> unwantedBodyFault(const HeaderFields& fields, uint64_t maxBody)
{
	const std::string* expect = firstField(fields, "Expect");
	if (!expect)
		return std::nullopt;
	std::string_view wish = zt::trimmedBlanks(*expect);
	if (wish.size() != 12 || strncasecmp(wish.data(), "100-continue", 12) != 0)
		return std::nullopt;
	const std::string* length = firstField(fields, "Content-Length");
	std::optional<uint64_t> declared = length ? lengthValue(*length) : std::nullopt;
	if (!declared || *declared <= maxBody)
		return std::nullopt;
	return FramingFault{413, "Request body too large"};
}

std::string refusalText(const FramingFault& fault)
{
	if (fault.status == 400)
		return "Bad request: " + fault.reason;
	if (fault.status == 501)
		return "Not implemented: " + fault.reason;
	return fault.reason;
}
