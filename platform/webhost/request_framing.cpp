#include "platform/webhost/request_framing.h"

#include <strings.h>

std::optional<std::string> framingFault(std::string_view version, const HeaderFields& fields)
{
	const std::string* length = nullptr;
	size_t hosts = 0;
	for (const auto& [name, value] : fields) {
		if (strcasecmp(name.c_str(), "Host") == 0) {
			hosts++;
		} else if (strcasecmp(name.c_str(), "Content-Length") == 0) {
			// Repeating the same length is harmless; two lengths leave the
			// end of the body, and so the start of the next request, open
			// to two readings.
			if (length && *length != value)
				return "two different Content-Length fields";
			length = &value;
		}
	}
	if (version == "HTTP/1.1" && hosts == 0)
		return "no Host field";
	if (hosts > 1)
		return "more than one Host field";
	return std::nullopt;
}
