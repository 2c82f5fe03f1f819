// NETBIOS node-status answers as any host on the network may send them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "probeagent/netbios.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	probeagent::NetbiosParse p = probeagent::parseNetbiosReply(
		std::string_view(reinterpret_cast<const char*>(data), size));
	// An answer never holds a name longer than one entry's 16 bytes.
	if (p.answer && (p.answer->uniqueName.size() > 16 || p.answer->groupName.size() > 16))
		__builtin_trap();
	return 0;
}
