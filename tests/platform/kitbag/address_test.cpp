/*
 * Checks how IPv4, IPv6 and MAC addresses are read from text, printed, ordered, hashed and turned
 * into integers or bytes. Text goes in through a type's parse, which gives an empty result when it
 * refuses, and comes back through toString in one fixed spelling, whichever accepted spelling went
 * in. The ordering tests start from a list written in the right order, scramble it, sort it and
 * compare, so they depend on both the less-than and the equality operators. The tests share no
 * state and can run in any order.
 */
#include "platform/kitbag/address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace zt {
namespace {

using namespace std::string_literals;

// ---- IPv4

TEST(IPv4Test, ParsesDottedQuads)
{
	struct Case {
		const char* text;
		uint32_t host;
	};
	const Case cases[] = {
		{"0.0.0.0", 0x00000000},
		{"10.0.0.1", 0x0a000001},
		{"127.0.0.1", 0x7f000001},
		{"192.168.1.254", 0xc0a801fe},
		{"255.255.255.255", 0xffffffff},
		{"1.20.200.0", 0x0114c800},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		auto a = IPv4::parse(c.text);
		ASSERT_TRUE(a);
		EXPECT_EQ(a->host(), c.host);
		EXPECT_EQ(a->toString(), c.text);
	}
}

TEST(IPv4Test, RefusesAnythingButFourDecimalParts)
{
	// Leading zeros are refused because some parsers read them as octal. The entries are
	// std::string, not char pointers, so that the one with the s suffix keeps its NUL: as a C
	// string it would end early and look like a valid 1.2.3.4.
	const std::string cases[] = {
		"",
		"1.2.3",
		"1.2.3.4.5",
		"256.0.0.1",
		"1.2.3.256",
		"1000.1.1.1",
		"1.2.3.-1",
		"+1.2.3.4",
		" 1.2.3.4",
		"1.2.3.4 ",
		"01.2.3.4",
		"1.2.3.00",
		"0x1.2.3.4",
		"1..3.4",
		"1.2.3.",
		".1.2.3",
		"1.2.3.4/24",
		"1.2.3.4\0"s,
		"a.b.c.d",
		"10",
		"1.2.3.4.",
	};
	for (const std::string& text : cases) {
		SCOPED_TRACE(text);
		EXPECT_FALSE(IPv4::parse(text));
	}
}

TEST(IPv4Test, NetworkOrderMatchesTheWireBytes)
{
	uint32_t wire;
	const uint8_t bytes[4] = {10, 1, 2, 3};
	// Copying the bytes gives the integer as it would lie in a packet, whatever the host's byte
	// order; on a little-endian host it reads 0x0302010a.
	std::memcpy(&wire, bytes, 4);

	IPv4 a = IPv4::fromBe32(wire);
	EXPECT_EQ(a.toString(), "10.1.2.3");
	EXPECT_EQ(a.be32(), wire);
	EXPECT_EQ(a.toBe32(), Be32{wire});
	EXPECT_EQ(IPv4::fromBe32(Be32{wire}), a);
	// The host value is 0x0a010203 on any machine, so htonl must lead back to the same wire
	// integer.
	EXPECT_EQ(a.be32(), htonl(a.host()));
}

TEST(IPv4Test, OrdersNumerically)
{
	// Neither the text order ("10.0.0.10" < "10.0.0.2") nor the order of the
	// network-order integers on a little-endian host.
	const char* sorted[] = {"0.0.0.0", "1.0.0.2", "2.0.0.1", "9.255.255.255", "10.0.0.2", "10.0.0.10", "10.0.1.0",
		"192.168.0.1", "255.255.255.255"};
	std::vector<IPv4> addrs;
	// The parse results are dereferenced unchecked, so a text added to the list must be a valid
	// address.
	for (const char* t : sorted)
		addrs.push_back(*IPv4::parse(t));
	std::vector<IPv4> shuffled(addrs.rbegin(), addrs.rend());
	std::rotate(shuffled.begin(), shuffled.begin() + 4, shuffled.end());
	std::sort(shuffled.begin(), shuffled.end());
	EXPECT_EQ(shuffled, addrs);
}

TEST(IPv4Test, EqualAddressesHashAlike)
{
	std::unordered_set<IPv4> set;
	set.insert(*IPv4::parse("10.0.0.1"));
	set.insert(IPv4::fromHost(0x0a000001));
	set.insert(*IPv4::parse("10.0.0.2"));
	EXPECT_EQ(set.size(), 2u);
}

// ---- IPv6

TEST(IPv6Test, PrintsTheRfc5952Form)
{
	struct Case {
		const char* text;
		const char* printed;
	};
	// The printed form is lower case, without leading zeros, and shortens one run of at least two
	// zero groups. "1:0:0:2:0:0:3:4" has two runs of two, so the first becomes "::" and the second
	// is written out. A "::" that stands for a single group is accepted as input but printed as 0.
	// The dotted tail appears only when five zero groups and then ffff come before it.
	const Case cases[] = {
		{"2001:db8::1", "2001:db8::1"},
		{"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
		{"2001:DB8::ABCD", "2001:db8::abcd"},
		{"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},  // first of two equal runs
		{"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
		{"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},  // the longest run, not the first
		{"2001:db8:0:0:1:0:0:0", "2001:db8:0:0:1::"},
		{"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // a lone zero group stays
		{"2001:db8::1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
		{"::", "::"},
		{"0:0:0:0:0:0:0:0", "::"},
		{"::1", "::1"},
		{"1::", "1::"},
		{"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
		{"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
		{"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
		{"fe80::0001:00a0", "fe80::1:a0"},
		{"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
		{"::FFFF:0102:0304", "::ffff:1.2.3.4"},
		{"0:0:0:0:0:ffff:0:0", "::ffff:0.0.0.0"},
		{"::ffff:255.255.255.255", "::ffff:255.255.255.255"},
		{"::1.2.3.4", "::102:304"},  // IPv4-compatible is deprecated: hex
		{"64:ff9b::192.0.2.33", "64:ff9b::c000:221"},
		{"::fffe:1.2.3.4", "::fffe:102:304"},
		{"1::ffff:1.2.3.4", "1::ffff:102:304"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		auto a = IPv6::parse(c.text);
		ASSERT_TRUE(a);
		EXPECT_EQ(a->toString(), c.printed);
		// The printed text must parse back to the same address, so printing loses nothing.
		auto again = IPv6::parse(a->toString());
		ASSERT_TRUE(again);
		EXPECT_EQ(*again, *a);
	}
}

TEST(IPv6Test, PrintsLikeInetNtopWhereBothFollowTheRfc)
{
	// Every pattern of zero and nonzero groups. glibc prints the deprecated
	// IPv4-compatible form (groups 0-5 zero, group 6 not) as ::a.b.c.d, which
	// RFC 5952 does not: those patterns are the table's business instead.
	for (unsigned mask = 0; mask < 256; ++mask) {
		// Bits 0 to 5 of the mask are groups 0 to 5, and 0x40 is group 6, so only masks 0x40 and
		// 0xc0 are left out. Mask 0x80, with group 7 alone set, is still compared.
		if ((mask & 0x3f) == 0 && (mask & 0x40))
			continue;
		IPv6::Bytes b{};
		// Only the low byte of a group is set, to a value that differs by group: mask 0x81 gives 1
		// in group 0 and 0x71 in group 7, printed as "1::71". No group becomes ffff, so the mapped
		// form does not arise here.
		for (int g = 0; g < 8; ++g)
			if (mask & (1u << g))
				b[2 * g + 1] = uint8_t(0x10 * g + 1);
		char expected[INET6_ADDRSTRLEN];
		ASSERT_TRUE(inet_ntop(AF_INET6, b.data(), expected, sizeof expected));
		EXPECT_EQ(IPv6(b).toString(), expected) << "mask " << mask;
	}
}

TEST(IPv6Test, RefusesMalformedText)
{
	// "1:2:3:4:5:6:7:8::" is refused because "::" must stand for at least one group, and eight are
	// already there. A dotted part may only come last, and zone names such as %eth0 are not taken.
	const std::string cases[] = {
		"",
		":",
		":::",
		"1::2::3",
		"12345::",
		"1:2:3:4:5:6:7:8:9",
		"1:2:3:4:5:6:7",
		"g::1",
		"::ffff:256.1.1.1",
		"::ffff:1.2.3",
		"::ffff:1.2.3.4.5",
		" ::1",
		"::1 ",
		"[::1]",
		":1::",
		"1:",
		"1:2:3:4:5:6:7:8::",
		"fe80::1%eth0",
		"fe80::1%1",
		"::1\0"s,
		"1.2.3.4",
		"::ffff:1.2.3.4:5",
		"0000:0000:0000:0000:0000:0000:0000:0000:0000:0000",
		"::-1",
		"::+1",
	};
	for (const std::string& text : cases) {
		SCOPED_TRACE(text);
		EXPECT_FALSE(IPv6::parse(text));
	}
}

TEST(IPv6Test, MapsIPv4BothWays)
{
	IPv4 v4 = *IPv4::parse("192.0.2.7");
	IPv6 m = IPv6::mapped(v4);
	EXPECT_TRUE(m.isV4Mapped());
	EXPECT_EQ(m, *IPv6::parse("::ffff:192.0.2.7"));
	EXPECT_EQ(m.toV4(), v4);

	// Having an IPv4 address at the end is not enough: the second text lacks the ffff group, and
	// the third has it but starts with a nonzero group.
	EXPECT_FALSE(IPv6::parse("::1")->toV4());
	EXPECT_FALSE(IPv6::parse("::192.0.2.7")->toV4());
	EXPECT_FALSE(IPv6::parse("1::ffff:192.0.2.7")->toV4());
}

TEST(IPv6Test, ConvertsToAndFromTheBusForm)
{
	IPv6 a = *IPv6::parse("2001:db8::1");
	Addr6 bus = a.toAddr6();
	// The bus form keeps network order, so group 2001 is split into 0x20 at index 0 and 0x01 at
	// index 1.
	EXPECT_EQ(bus.bytes[0], 0x20);
	EXPECT_EQ(bus.bytes[1], 0x01);
	EXPECT_EQ(bus.bytes[15], 0x01);
	EXPECT_EQ(IPv6(bus), a);
}

TEST(IPv6Test, OrdersByBytes)
{
	// Earlier bytes weigh more: the mapped addresses come before "1::" because their first group
	// is zero, however large the later groups are.
	const char* sorted[] = {"::", "::1", "::2", "::ffff:1.2.3.4", "::ffff:10.0.0.1", "1::", "2001:db8::1",
		"2001:db8::1:0", "fe80::1", "ff02::1"};
	std::vector<IPv6> addrs;
	for (const char* t : sorted)
		addrs.push_back(*IPv6::parse(t));
	std::vector<IPv6> shuffled(addrs.rbegin(), addrs.rend());
	std::rotate(shuffled.begin(), shuffled.begin() + 3, shuffled.end());
	std::sort(shuffled.begin(), shuffled.end());
	EXPECT_EQ(shuffled, addrs);

	std::unordered_set<IPv6> set(addrs.begin(), addrs.end());
	// Another spelling of ::1, which is already in the set, so the size must not grow.
	set.insert(*IPv6::parse("0::0:1"));
	EXPECT_EQ(set.size(), addrs.size());
}

// ---- MacAddress

TEST(MacAddressTest, ParsesColonAndDashForms)
{
	struct Case {
		const char* text;
		const char* printed;
	};
	const Case cases[] = {
		{"00:11:22:aa:bb:cc", "00:11:22:aa:bb:cc"},
		{"00-11-22-AA-BB-CC", "00:11:22:aa:bb:cc"},
		{"0A:1b:2C:3d:4E:5f", "0a:1b:2c:3d:4e:5f"},
		{"ff-ff-ff-ff-ff-ff", "ff:ff:ff:ff:ff:ff"},
		{"00:00:00:00:00:00", "00:00:00:00:00:00"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		auto m = MacAddress::parse(c.text);
		ASSERT_TRUE(m);
		EXPECT_EQ(m->toString(), c.printed);
	}
	EXPECT_EQ(MacAddress::parse("01:23:45:67:89:ab")->bytes(), (MacAddress::Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xab}));
}

TEST(MacAddressTest, RefusesMalformedText)
{
	// Several entries have exactly the 17 characters of a valid address, among them those with a
	// leading space, a trailing NUL or a double colon, so checking the length alone would let them
	// in. Mixed separators and one-digit bytes are refused too.
	const std::string cases[] = {
		"",
		"00:11:22:aa:bb",
		"00:11:22:aa:bb:cc:dd",
		"00:11-22:aa:bb:cc",
		"00-11-22-aa-bb:cc",
		"0:11:22:aa:bb:cc",
		"00:11:22:aa:bb:c",
		"00:11:22:aa:bb:cg",
		"001122aabbcc",
		"00.11.22.aa.bb.cc",
		"00:11:22:aa:bb:cc ",
		" 00:11:22:aa:bb:c",
		"+0:11:22:aa:bb:cc",
		"00:11:22:aa:bb:c\0"s,
		"0011.22aa.bbcc",
		"00::11:22:aa:bb:c",
	};
	for (const std::string& text : cases) {
		SCOPED_TRACE(text);
		EXPECT_FALSE(MacAddress::parse(text));
	}
}

TEST(MacAddressTest, OrdersByBytes)
{
	const char* sorted[] = {"00:00:00:00:00:00", "00:00:00:00:00:01", "00:00:00:00:00:02", "00:00:00:00:01:00",
		"01:00:00:00:00:00", "ff:ff:ff:ff:ff:fe", "ff:ff:ff:ff:ff:ff"};
	std::vector<MacAddress> macs;
	for (const char* t : sorted)
		macs.push_back(*MacAddress::parse(t));
	std::vector<MacAddress> shuffled(macs.rbegin(), macs.rend());
	std::rotate(shuffled.begin(), shuffled.begin() + 2, shuffled.end());
	std::sort(shuffled.begin(), shuffled.end());
	EXPECT_EQ(shuffled, macs);

	std::unordered_set<MacAddress> set(macs.begin(), macs.end());
	// Upper case and dashes name the same address as the last list entry, so the set keeps its
	// size.
	set.insert(*MacAddress::parse("FF-FF-FF-FF-FF-FF"));
	EXPECT_EQ(set.size(), macs.size());
}

}  // namespace
}  // namespace zt
