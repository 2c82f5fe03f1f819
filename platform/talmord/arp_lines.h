// The lines of the kernel's ARP table (/proc/net/arp) read as entries. Only
// the text: reading the file and serving the table are the MAC table's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kitbag/address.h"

namespace talmord {

// Kernel ARP flags (the "Flags" column).
constexpr uint32_t kArpComplete = 0x2;   // the MAC address is known
constexpr uint32_t kArpPermanent = 0x4;  // set by hand, never ages out

struct ArpEntry {
	zt::IPv4 address;
	zt::MacAddress mac;  // all zero while the entry is incomplete
	uint32_t flags = 0;
	std::string device;  // interface name

	bool complete() const { return (flags & kArpComplete) != 0; }
	bool permanent() const { return (flags & kArpPermanent) != 0; }
	friend bool operator==(const ArpEntry&, const ArpEntry&) = default;
};

// One line: "IP HWtype Flags HWaddress Mask Device", blank separated. nullopt
// for the heading line and for anything that is not such a line (wrong
// number of columns, an address, number or MAC that does not read, a MAC of
// another length than six bytes, an over-long device name).
std::optional<ArpEntry> parseArpLine(std::string_view line);

// Every entry of a whole table text, in its order; other lines are skipped.
std::vector<ArpEntry> parseArpTable(std::string_view text);

}  // namespace talmord
