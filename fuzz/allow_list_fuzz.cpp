// The --allow text of talmord and probeagent: any bytes give a list or a
// refusal with its reason, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/kitbag/allow_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string error;
	std::string text(reinterpret_cast<const char*>(data), size);
	auto list = zt::AllowList::parse(text, &error);
	if (!list) {
		if (error.empty())
			std::abort();
		return 0;
	}
	list->allows(zt::IPv4::fromHost(0x0a000001));
	list->allows(zt::IPv6{});
	// The text form reads back as the same list.
	auto again = zt::AllowList::parse(list->text(), &error);
	if (!again || again->text() != list->text())
		std::abort();
	return 0;
}
