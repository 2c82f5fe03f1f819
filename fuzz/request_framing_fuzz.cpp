// A request's header fields come straight from HTTP clients (split into
// names and values by the server's parsing): the host must judge any of
// them without a crash, and only ever refuse with the statuses it means.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/webhost/request_framing.h"

// The first byte picks the protocol and the body limit; the rest is one
// field a line, "name:value".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const std::string_view version = data[0] & 1 ? "HTTP/1.1" : "HTTP/1.0";
	const uint64_t maxBody = uint64_t(data[0] >> 1) * 97;
	std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
	HeaderFields fields;
	while (!text.empty()) {
		size_t end = text.find('\n');
		std::string_view line = text.substr(0, end);
		size_t colon = line.find(':');
		fields.emplace_back(std::string(line.substr(0, colon)),
			colon == std::string_view::npos ? std::string() : std::string(line.substr(colon + 1)));
		text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
	}
	auto fault = framingFault(version, fields);
	if (fault && ((fault->status != 400 && fault->status != 501) || fault->reason.empty()))
		std::abort();
	auto tooLarge = unwantedBodyFault(fields, maxBody);
	if (tooLarge && tooLarge->status != 413)
		std::abort();
	return 0;
}
