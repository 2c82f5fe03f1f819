// talmord's allow-list text: any bytes give a list or a refusal, never a
// crash, and a refused text leaves the list as it was (loopback).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/talmord/allow_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	talmord::AllowList list;
	std::string error;
	std::string text(reinterpret_cast<const char*>(data), size);
	if (!list.parse(text, &error)) {
		if (error.empty() || !list.allows(zt::IPv4::fromHost(0x7f000001)))
			std::abort();
		return 0;
	}
	list.allows(zt::IPv4::fromHost(0x0a000001));
	list.allows(zt::IPv6{});
	return 0;
}
