#include "platform/webhost/request_framing.h"

#include <strings.h>

#include "platform/kitbag/blanks.h"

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
