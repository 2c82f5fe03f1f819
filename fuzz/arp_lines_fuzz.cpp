// The kernel's ARP table text (or a file given in its place): any bytes give
// entries or nothing, never a crash, and every entry read is one the MAC
// table can serve.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/talmord/arp_lines.h"
#include "platform/talmord/mac_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view text(reinterpret_cast<const char*>(data), size);
	auto entries = talmord::parseArpTable(text);
	for (const talmord::ArpEntry& entry : entries) {
		if (entry.device.empty() || entry.device.find('/') != std::string::npos)
			std::abort();
		// A line read again gives the same entry.
		auto again = talmord::parseArpLine(entry.address.toString() + " 0x1 0x" + std::to_string(entry.flags % 10) +
			" " + entry.mac.toString() + " * " + entry.device);
		if (!again || again->address != entry.address || again->mac != entry.mac || again->device != entry.device)
			std::abort();
	}
	talmord::MacTable table;
	table.update(entries);
	if (table.items().size() > entries.size())
		std::abort();
	return 0;
}
