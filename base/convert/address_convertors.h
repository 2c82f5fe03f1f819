// Text forms of the address values the server keeps: IPv4 addresses, networks
// and ranges, IPv6 addresses, MAC addresses and SNMP physical addresses. The
// convertors over them are made by the factories in factories.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/object/values.h"

// Every IPv4 address and mask below is a u32 in network order, as the fields
// hold them. Orders and arithmetic go through host order; masks apply to the
// stored words directly.

// One to four numbers separated by ".", each read as strtoul reads base 0
// (so "0x" is hexadecimal and a leading "0" octal) and each below 256. The
// earlier numbers fill the highest octets (shifts 24, 16, 8) and the last one
// the lowest: "10.1" is 10.0.0.1, "5" is 0.0.0.5. The result changes only on
// success.
bool parseIpv4(std::string_view text, uint32_t& address);
// A decimal prefix length of at most 32, or any dotted address for parseIpv4
// (contiguous or not).
bool parseMask(std::string_view text, uint32_t& mask);
// "<address>/<mask>" into {address, mask}, host bits kept as written.
bool parseNetwork(std::string_view text, IpRange& network);
// A network ("10.0.0.0/24", host bits refused) read as its first and last
// address, a single address, or "<first>-<last>" (in either order); each form
// only when allowed. The result changes only on success.
bool parseIpRange(std::string_view text, IpRange& range, bool acceptSingle = true, bool acceptNetwork = true);

std::string ipToText(uint32_t address);
// The prefix length of a contiguous mask ("24"); empty for any other mask.
std::string prefixText(uint32_t mask);
// "<address>/<prefix>"; the prefix is empty for a non-contiguous mask.
std::string networkToText(const IpRange& network);
// The address alone when first equals last, "<first>/<prefix>" for one
// aligned block, otherwise "<first>-<last>". acceptNetwork and acceptSingle
// off choose the "-" form instead, so that the text reads back with them.
std::string ipRangeToText(const IpRange& range, bool acceptSingle = true, bool acceptNetwork = true);

// "00:0C:29:AB:CD:EF" for exactly six bytes, "XX:XX:XX:XX:XX:XX" for any
// other length.
std::string macToText(std::string_view bytes);
// Bytes of one or two hex digits, blanks anywhere, at most one ":" after each
// byte; exactly six bytes, or none (six zero bytes). mac changes only on
// success.
bool parseMac(std::string_view text, Bytes& mac);

// Each byte as two upper-case hex digits, joined by ":".
std::string physAddrToText(std::string_view bytes);
// Groups of exactly two hex digits separated by single ":"; at least one
// group. A group of anything else refuses the whole text. bytes is emptied
// first and holds the groups read so far when the text is refused.
bool parsePhysAddr(std::string_view text, Bytes& bytes);
