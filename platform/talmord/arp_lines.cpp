// The ARP table's text form, as the kernel writes it:
//   IP address       HW type     Flags       HW address            Mask     Device
//   192.168.88.1     0x1         0x2         00:11:22:33:44:55     *        eth0
#include "platform/talmord/arp_lines.h"

#include <net/if.h>

#include "platform/bedrock/hex.h"

namespace talmord {

namespace {

// A line must split into exactly this many columns. The Mask column, index 4, is counted but its
// content is not looked at.
constexpr size_t kColumns = 6;

// Gathers at most one column more than a valid line has, which is enough for the caller to see
// that there are too many. The heading breaks into "IP", "address", "HW", "type", "Flags", "HW",
// "address": seven pieces, so it fails the count of six. The views point into line and live no
// longer than its text.
std::vector<std::string_view> columnsOf(std::string_view line)
{
	std::vector<std::string_view> columns;
	size_t at = 0;
	while (columns.size() <= kColumns) {
		at = line.find_first_not_of(" \t", at);
		if (at == std::string_view::npos)
			break;
		size_t end = line.find_first_of(" \t", at);
		if (end == std::string_view::npos)
			end = line.size();
		columns.push_back(line.substr(at, end - at));
		at = end;
	}
	return columns;
}

// "0x" and one to eight hex digits, as the kernel prints its flag words.
std::optional<uint32_t> hexWord(std::string_view text)
{
	if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
		return std::nullopt;
	uint32_t value = 0;
	for (char c : text.substr(2)) {
		int digit = zt::hexDigitValue(c);
		if (digit < 0)
			return std::nullopt;
		// Each digit shifts the value by four bits: "0x1a" gives 1, then 1 * 16 + 10 = 26. The cap
		// of ten characters leaves at most eight digits, so no bits are shifted out of the 32.
		value = value << 4 | uint32_t(digit);
	}
	return value;
}

bool isDeviceName(std::string_view name)
{
	// IFNAMSIZ counts the terminating zero, so the longest name is one character shorter.
	if (name.empty() || name.size() >= IFNAMSIZ)
		return false;
	for (char c : name)
		if (c == '/' || static_cast<unsigned char>(c) < 0x21 || c == 0x7f)
			return false;
	return true;
}

}  // namespace

std::optional<ArpEntry> parseArpLine(std::string_view line)
{
	if (!line.empty() && line.back() == '\n')
		line.remove_suffix(1);
	std::vector<std::string_view> columns = columnsOf(line);
	if (columns.size() != kColumns)
		return std::nullopt;
	// The hardware type has to read as a number, though the entry does not keep it.
	auto address = zt::IPv4::parse(columns[0]);
	auto hwType = hexWord(columns[1]);
	auto flags = hexWord(columns[2]);
	auto mac = zt::MacAddress::parse(columns[3]);
	if (!address || !hwType || !flags || !mac || !isDeviceName(columns[5]))
		return std::nullopt;
	return ArpEntry{*address, *mac, *flags, std::string(columns[5])};
}

std::vector<ArpEntry> parseArpTable(std::string_view text)
{
	std::vector<ArpEntry> entries;
	while (!text.empty()) {
		size_t end = text.find('\n');
		// Without a further newline end is npos and substr takes the rest, so a last line lacking
		// its newline is still read.
		std::string_view line = text.substr(0, end);
		if (auto entry = parseArpLine(line))
			entries.push_back(std::move(*entry));
		if (end == std::string_view::npos)
			break;
		text.remove_prefix(end + 1);
	}
	return entries;
}

}  // namespace talmord
