// The ARP table's lines read as entries, and the MAC table's items kept
// across readings.
#include <gtest/gtest.h>

#include "platform/courier/keys.h"
#include "platform/talmord/arp_lines.h"
#include "platform/talmord/mac_table.h"

namespace {

using talmord::ArpEntry;
using talmord::parseArpLine;

// Turns ARP text into ArpEntry values with parseArpLine and parseArpTable, then feeds such entries
// to a MacTable, whose update() returns what differs from the reading before. Expected values come
// from entry(), which dereferences the parsed address and MAC unchecked, so it must be given
// well-formed literals. The MacTable test carries one table through three readings, and their
// order matters.
ArpEntry entry(const char* address, const char* mac, uint32_t flags, const char* device)
{
	return ArpEntry{*zt::IPv4::parse(address), *zt::MacAddress::parse(mac), flags, device};
}

TEST(ArpLines, ReadsEntriesAndRefusesEverythingElse)
{
	// The first three rows must be read: padded columns, a trailing newline, tabs, and flags 0x0
	// with an all-zero MAC. The rest must give nullopt, not a half-filled entry; the 19-character
	// device name, for one, is longer than the 15 Linux allows.
	const struct {
		const char* line;
		std::optional<ArpEntry> expected;
	} cases[] = {
		{"192.168.88.1     0x1         0x2         00:11:22:aa:bb:cc     *        eth0",
			entry("192.168.88.1", "00:11:22:aa:bb:cc", 0x2, "eth0")},
		{"10.0.0.9 0x1 0x6 02:00:00:00:00:09 * br-lan\n", entry("10.0.0.9", "02:00:00:00:00:09", 0x6, "br-lan")},
		{"10.0.0.7\t0x1\t0x0\t00:00:00:00:00:00\t*\twlan0", entry("10.0.0.7", "00:00:00:00:00:00", 0x0, "wlan0")},
		{"IP address       HW type     Flags       HW address            Mask     Device", std::nullopt},
		{"", std::nullopt},
		{"   ", std::nullopt},
		{"10.0.0.1 0x1 0x2 00:11:22:33:44:55 *", std::nullopt},               // no device
		{"10.0.0.1 0x1 0x2 00:11:22:33:44:55 * eth0 extra", std::nullopt},    // a seventh column
		{"10.0.0.256 0x1 0x2 00:11:22:33:44:55 * eth0", std::nullopt},        // no address
		{"10.0.0.1 1 0x2 00:11:22:33:44:55 * eth0", std::nullopt},            // type without 0x
		{"10.0.0.1 0x1 0xZ 00:11:22:33:44:55 * eth0", std::nullopt},          // flags not hex
		{"10.0.0.1 0x1 0x123456789 00:11:22:33:44:55 * eth0", std::nullopt},  // flags wider than 32 bits
		{"10.0.0.1 0x1 0x2 00:11:22:33:44 * eth0", std::nullopt},             // five bytes
		{"10.0.0.1 0x20 0x2 80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0f:25:41 * ib0", std::nullopt},
		{"10.0.0.1 0x1 0x2 00:11:22:33:44:55 * a-name-far-too-long", std::nullopt},
		{"10.0.0.1 0x1 0x2 00:11:22:33:44:55 * ../../x", std::nullopt},
	};
	for (const auto& c : cases)
		EXPECT_EQ(parseArpLine(c.line), c.expected) << c.line;
}

TEST(ArpLines, ATableSkipsItsHeadingAndBrokenLines)
{
	// The last line has no newline and must still be read; the broken line between the entries
	// must not end the reading.
	auto entries = talmord::parseArpTable(
		"IP address       HW type     Flags       HW address            Mask     Device\n"
		"10.0.0.1 0x1 0x2 00:11:22:33:44:55 * eth0\n"
		"garbage\n"
		"10.0.0.2 0x1 0x2 00:11:22:33:44:56 * eth0");
	EXPECT_EQ(entries,
		(std::vector<ArpEntry>{entry("10.0.0.1", "00:11:22:33:44:55", 2, "eth0"),
			entry("10.0.0.2", "00:11:22:33:44:56", 2, "eth0")}));
}

TEST(MacTable, EntriesKeepTheirIdsAndEachReadingTellsItsChanges)
{
	talmord::MacTable table;
	auto first = table.update({entry("10.0.0.1", "00:00:00:00:00:01", 2, "eth0"),
		entry("10.0.0.2", "00:00:00:00:00:02", 2, "eth0"), entry("10.0.0.2", "00:00:00:00:00:02", 2, "eth1")});
	ASSERT_EQ(first.size(), 3u);
	EXPECT_EQ(table.items().size(), 3u);

	EXPECT_TRUE(
		table
			.update({entry("10.0.0.1", "00:00:00:00:00:01", 2, "eth0"),
				entry("10.0.0.2", "00:00:00:00:00:02", 2, "eth0"), entry("10.0.0.2", "00:00:00:00:00:02", 2, "eth1")})
			.empty())
		<< "nothing changed";

	uint32_t id1 = first[0].get<uint32_t>(zt::OBJ_ID);
	uint32_t id2 = first[1].get<uint32_t>(zt::OBJ_ID);
	auto second = table.update({entry("10.0.0.1", "00:00:00:00:00:11", 2, "eth0"),
		entry("10.0.0.2", "00:00:00:00:00:02", 2, "eth1"), entry("10.0.0.3", "00:00:00:00:00:03", 6, "eth0")});
	ASSERT_EQ(second.size(), 3u);
	EXPECT_EQ(second[0].get<uint32_t>(zt::OBJ_ID), id1) << "a changed MAC keeps the id";
	// The length 6 is given because the literal's leading zero bytes would otherwise end the
	// string.
	EXPECT_EQ(second[0].get<zt::Raw>(talmord::kMacHardware).bytes, std::string("\0\0\0\0\0\x11", 6));
	EXPECT_FALSE(second[1].has(zt::OBJ_REMOVED));
	// Flags 6 are 0x2 (complete) plus 0x4 (permanent).
	EXPECT_FALSE(second[1].get<bool>(talmord::kMacDynamic)) << "a permanent entry";
	EXPECT_EQ(second[2].get<uint32_t>(zt::OBJ_ID), id2);
	EXPECT_EQ(second[2].get<uint32_t>(zt::OBJ_REMOVED), 1u);
	// Three items, less one removed, plus one added.
	EXPECT_EQ(table.items().size(), 3u);
}

}  // namespace
