// IPv4 addresses, networks and ranges, IPv6, MAC and physical addresses:
// their parsers and text forms, and the convertors over them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/convert/address_convertors.h"
#include "base/convert/factories.h"
#include "tests/base/convert/convertor_test_support.h"

namespace {

using namespace wardex::test;

// Takes ints so that values above 0x7f can be listed without a narrowing error; each is cut down
// to one char.
Bytes bytes(std::initializer_list<int> list)
{
	Bytes out;
	for (int b : list)
		out.push_back(char(b));
	return out;
}

// Used in failure messages only. For a network the second half is the mask.
std::string rangeText(const IpRange& r) { return ipToText(r.first) + "," + ipToText(r.second); }

// --- IPv4 address ---

struct Ipv4Case {
	const char* text;
	const char* expected;  // dotted; nullptr: invalid
};

// A sign is judged by the value it gives: "-0" is 0 and fits an octet, while "-1" wraps to a huge
// number and is refused. Parts that are left out count as zero, so "1.2.3" puts 3 into the lowest
// octet and 0 into the third.
const Ipv4Case kIpv4Cases[] = {
	{"192.168.1.1", "192.168.1.1"},
	{"0.0.0.0", "0.0.0.0"},
	{"255.255.255.255", "255.255.255.255"},
	{"010.0.0.1", "8.0.0.1"},    // leading 0: octal
	{"0x0A.0.0.1", "10.0.0.1"},  // 0x: hexadecimal
	{"0X0a.0.0.1", "10.0.0.1"},
	{"0377.0xff.255.1", "255.255.255.1"},
	{"10.1", "10.0.0.1"},  // the last number fills the lowest octet
	{"1.2.3", "1.2.0.3"},
	{"5", "0.0.0.5"},
	{"0", "0.0.0.0"},
	// Each number is read as strtoul reads it: blanks before it and a sign.
	{" 1.2.3.4", "1.2.3.4"},
	{"1. 2.3.4", "1.2.3.4"},
	{"+1.2.3.4", "1.2.3.4"},
	{"-0.0.0.1", "0.0.0.1"},
	{"1.2.3.4.5", nullptr},  // a fifth part
	{"256.0.0.1", nullptr},
	{"1.2.3.256", nullptr},
	{"0x100.0.0.1", nullptr},
	{"1..2", nullptr},  // a part without digits
	{"1.2.3.", nullptr},
	{".1.2.3", nullptr},
	{"", nullptr},
	{".", nullptr},
	{"a.b.c.d", nullptr},
	{"1.2.3.4 ", nullptr},  // any other character after a number
	{"1.2.3.4x", nullptr},
	{"1,2.3.4", nullptr},
	{"08.1.1.1", nullptr},  // "0" then an 8, which octal does not have
	{"0x.1.1.1", nullptr},  // "0" then an x without hex digits
	{"-1.0.0.0", nullptr},
	// A negated number is reduced modulo 2^64 on every target: on a 32-bit
	// one, a reduction modulo 2^32 would turn this into 255.
	{"-4294967041.0.0.1", nullptr},
	{"4294967296.1", nullptr},
	{"99999999999999999999999.1", nullptr},
	{"10.0.0.0/24", nullptr},
};

TEST(Ipv4Text, ParseTable)
{
	for (const auto& c : kIpv4Cases) {
		uint32_t value = 0x01020304;
		bool ok = parseIpv4(c.text, value);
		EXPECT_EQ(ok, c.expected != nullptr) << '"' << c.text << '"';
		if (c.expected) {
			EXPECT_EQ(ipToText(value), c.expected) << c.text;
		} else {
			EXPECT_EQ(value, 0x01020304u) << "changed by " << c.text;
		}
	}
}

TEST(Ipv4Text, TextEndsAtItsLengthNotAtANul)
{
	uint32_t value = 0;
	EXPECT_FALSE(parseIpv4(std::string_view("1.2.3.4\0", 8), value));
	EXPECT_FALSE(parseIpv4(std::string_view("1.2\0.3.4", 8), value));
}

TEST(Ipv4Text, StoresNetworkOrder)
{
	uint32_t value = 0;
	ASSERT_TRUE(parseIpv4("10.1.2.3", value));
	// Looks at the bytes as they lie in memory, which gives the same answer on any machine. On a
	// little-endian one the word itself reads 0x0302010a.
	const auto* b = reinterpret_cast<const uint8_t*>(&value);
	EXPECT_EQ(b[0], 10);
	EXPECT_EQ(b[1], 1);
	EXPECT_EQ(b[2], 2);
	EXPECT_EQ(b[3], 3);
}

TEST(IpConvertor, TextsSetAndOrder)
{
	ref<IConvertor> c = newIpConvertor();

	uint32_t v = 0;
	// Zero stands for "not set", yet it still has a text, and that text is valid input.
	EXPECT_FALSE(c->isSet(&v));
	EXPECT_EQ(c->toText(&v), "0.0.0.0");
	EXPECT_TRUE(c->isValid("0.0.0.0"));
	ASSERT_TRUE(c->isValid("192.168.1.1"));
	c->fromText(&v, "192.168.1.1");
	EXPECT_EQ(v, ip("192.168.1.1"));
	EXPECT_TRUE(c->isSet(&v));
	c->fromText(&v, "300.1.1.1");  // a refused text leaves the value
	EXPECT_EQ(v, ip("192.168.1.1"));
	c->unset(&v);
	EXPECT_EQ(v, 0u);

	// Host order: the first octet decides, whatever the stored word says.
	const std::pair<const char*, const char*> ordered[] = {
		{"1.0.0.2", "2.0.0.1"},
		{"10.0.0.2", "10.0.0.10"},
		{"9.255.255.255", "10.0.0.0"},
		{"0.0.0.0", "0.0.0.1"},
		{"127.255.255.255", "128.0.0.0"},
	};
	for (auto [lo, hi] : ordered) {
		uint32_t a = ip(lo), b = ip(hi);
		EXPECT_TRUE(c->less(&a, &b)) << lo << " < " << hi;
		EXPECT_FALSE(c->less(&b, &a)) << hi << " < " << lo;
		// A value is not less than itself, as sorting and ordered containers require.
		EXPECT_FALSE(c->less(&a, &a)) << lo;
	}
}

// --- masks and networks ---

TEST(MaskText, PrefixLengthsAndDottedMasks)
{
	struct {
		const char* text;
		const char* mask;  // nullptr: invalid
	} cases[] = {
		{"0", "0.0.0.0"},
		{"1", "128.0.0.0"},
		{"24", "255.255.255.0"},
		{"024", "255.255.255.0"},
		{"32", "255.255.255.255"},
		{"33", "0.0.0.33"},  // not a length: read as an address
		{"255.255.255.0", "255.255.255.0"},
		{"255.0.255.0", "255.0.255.0"},  // need not be contiguous
		{"0x18", "0.0.0.24"},
		{"", nullptr},
		{"-1", nullptr},
		{"24x", nullptr},
	};
	for (const auto& c : cases) {
		uint32_t mask = 0x01020304;
		bool ok = parseMask(c.text, mask);
		EXPECT_EQ(ok, c.mask != nullptr) << c.text;
		// The mask is compared only after a successful parse, so one failure is not reported
		// twice.
		if (c.mask && ok) {
			EXPECT_EQ(ipToText(mask), c.mask) << c.text;
		}
	}
}

TEST(MaskText, PrefixText)
{
	struct {
		const char* mask;
		const char* text;
	} cases[] = {
		{"0.0.0.0", "0"},
		{"128.0.0.0", "1"},
		{"255.255.255.0", "24"},
		{"255.255.255.254", "31"},
		{"255.255.255.255", "32"},
		{"255.0.255.0", ""},
		{"0.0.0.255", ""},
		{"255.255.255.253", ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(prefixText(ip(c.mask)), c.text) << c.mask;
}

struct NetworkCase {
	const char* text;
	// Stricter than fromText, which also stores a network with host bits.
	bool valid;           // isValid: parses and has no host bits
	const char* address;  // what fromText stores; nullptr: parseNetwork fails
	const char* mask;
	const char* written;  // toText of the stored value
};

const NetworkCase kNetworkCases[] = {
	{"10.0.0.0/24", true, "10.0.0.0", "255.255.255.0", "10.0.0.0/24"},
	{"10.0.0.0/255.255.255.0", true, "10.0.0.0", "255.255.255.0", "10.0.0.0/24"},
	{"10.0.0.0/255.0.255.0", true, "10.0.0.0", "255.0.255.0", "10.0.0.0/"},
	{"0.0.0.0/0", true, "0.0.0.0", "0.0.0.0", "0.0.0.0/0"},
	{"1.2.3.4/32", true, "1.2.3.4", "255.255.255.255", "1.2.3.4/32"},
	{"10.0.0.0/8", true, "10.0.0.0", "255.0.0.0", "10.0.0.0/8"},
	{"0.0.0.0/33", true, "0.0.0.0", "0.0.0.33", "0.0.0.0/"},
	// host bits: parsed as written, refused by isValid
	{"10.0.0.1/24", false, "10.0.0.1", "255.255.255.0", "10.0.0.1/24"},
	{"10/8", false, "0.0.0.10", "255.0.0.0", "0.0.0.10/8"},
	{"10.0.0.0/33", false, "10.0.0.0", "0.0.0.33", "10.0.0.0/"},
	{"10.0.0.0/", false, nullptr, nullptr, nullptr},
	{"/24", false, nullptr, nullptr, nullptr},
	{"10.0.0.0", false, nullptr, nullptr, nullptr},
	{"10.0.0.0/24/1", false, nullptr, nullptr, nullptr},
	{"10.0.0.0/-1", false, nullptr, nullptr, nullptr},
	{"", false, nullptr, nullptr, nullptr},
};

TEST(NetworkConvertor, Table)
{
	ref<IConvertor> c = newNetworkConvertor();
	for (const auto& t : kNetworkCases) {
		EXPECT_EQ(c->isValid(t.text), t.valid) << t.text;
		// A start value that no row of the table produces, so an unwanted write shows.
		IpRange v = ipPair("9.9.9.9", "255.255.255.255");
		c->fromText(&v, t.text);
		if (!t.address) {
			EXPECT_EQ(v, ipPair("9.9.9.9", "255.255.255.255")) << "changed by " << t.text;
			continue;
		}
		EXPECT_EQ(v, ipPair(t.address, t.mask)) << t.text;
		EXPECT_EQ(c->toText(&v), t.written) << t.text;
	}
}

TEST(NetworkConvertor, SetAndOrder)
{
	ref<IConvertor> c = newNetworkConvertor();

	// A network counts as set when either half is not zero; only both halves zero mean unset.
	IpRange zero{};
	IpRange maskOnly{0, ip("255.0.0.0")};
	IpRange addressOnly{ip("10.0.0.0"), 0};
	EXPECT_FALSE(c->isSet(&zero));
	EXPECT_TRUE(c->isSet(&maskOnly));
	EXPECT_TRUE(c->isSet(&addressOnly));
	c->unset(&maskOnly);
	EXPECT_EQ(maskOnly, IpRange{});

	// by address in host order, then by mask in host order
	const std::pair<IpRange, IpRange> ordered[] = {
		{ipPair("10.0.0.0", "255.0.0.0"), ipPair("10.0.0.0", "255.255.0.0")},
		{ipPair("9.0.0.0", "255.255.0.0"), ipPair("10.0.0.0", "255.0.0.0")},
		{ipPair("1.0.0.2", "255.255.255.255"), ipPair("2.0.0.1", "0.0.0.0")},
		{ipPair("10.0.0.0", "0.0.0.255"), ipPair("10.0.0.0", "255.0.0.0")},
	};
	for (const auto& [a, b] : ordered) {
		EXPECT_TRUE(c->less(&a, &b)) << rangeText(a) << " < " << rangeText(b);
		EXPECT_FALSE(c->less(&b, &a)) << rangeText(b) << " < " << rangeText(a);
		EXPECT_FALSE(c->less(&a, &a));
	}
}

// --- ranges ---

struct RangeCase {
	const char* text;
	const char* first;  // nullptr: invalid
	const char* last;
	// Need not be the text that was read: the convertor picks the shortest form that fits the
	// range.
	const char* written;
};

const RangeCase kRangeCases[] = {
	{"10.0.0.0/24", "10.0.0.0", "10.0.0.255", "10.0.0.0/24"},
	{"10.0.0.1-10.0.0.2", "10.0.0.1", "10.0.0.2", "10.0.0.1-10.0.0.2"},
	{"10.0.0.2-10.0.0.3", "10.0.0.2", "10.0.0.3", "10.0.0.2/31"},
	{"10.0.0.5", "10.0.0.5", "10.0.0.5", "10.0.0.5"},
	{"10.0.0.9-10.0.0.1", "10.0.0.9", "10.0.0.1", "10.0.0.9-10.0.0.1"},  // need not be in order
	{"10.0.0.0-10.0.0.255", "10.0.0.0", "10.0.0.255", "10.0.0.0/24"},
	{"10.0.0.4-10.0.0.7", "10.0.0.4", "10.0.0.7", "10.0.0.4/30"},
	{"10.0.0.2-10.0.0.5", "10.0.0.2", "10.0.0.5", "10.0.0.2-10.0.0.5"},  // not one aligned block
	{"10.0.0.0-10.0.0.0", "10.0.0.0", "10.0.0.0", "10.0.0.0"},
	{"0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"},
	{"0.0.0.0/0", "0.0.0.0", "255.255.255.255", "0.0.0.0/0"},
	{"0.0.0.0-255.255.255.255", "0.0.0.0", "255.255.255.255", "0.0.0.0/0"},
	{"128.0.0.0/1", "128.0.0.0", "255.255.255.255", "128.0.0.0/1"},
	{"10.0.0.0/255.0.255.0", "10.0.0.0", "10.255.0.255", "10.0.0.0-10.255.0.255"},
	{"10.1-10.2", "10.0.0.1", "10.0.0.2", "10.0.0.1-10.0.0.2"},
	{"10.0.0.1/24", nullptr, nullptr, nullptr},  // host bits
	{"10.0.0.0/", nullptr, nullptr, nullptr},
	{"10.0.0.0-", nullptr, nullptr, nullptr},
	{"-10.0.0.1", nullptr, nullptr, nullptr},
	{"10.0.0.1-10.0.0.2-3", nullptr, nullptr, nullptr},
	{"10.0.0.1 - 10.0.0.2", nullptr, nullptr, nullptr},
	{"", nullptr, nullptr, nullptr},
	{"x", nullptr, nullptr, nullptr},
};

TEST(IpRangeConvertor, Table)
{
	ref<IConvertor> c = newIpRangeConvertor();
	for (const auto& t : kRangeCases) {
		EXPECT_EQ(c->isValid(t.text), t.first != nullptr) << t.text;
		// The ends are in reverse order on purpose; no row of the table gives this value.
		IpRange v = ipPair("9.9.9.9", "9.9.9.8");
		c->fromText(&v, t.text);
		if (!t.first) {
			EXPECT_EQ(v, ipPair("9.9.9.9", "9.9.9.8")) << "changed by " << t.text;
			continue;
		}
		EXPECT_EQ(v, ipPair(t.first, t.last)) << t.text;
		EXPECT_EQ(c->toText(&v), t.written) << t.text;
		// what is written reads back as the same range
		IpRange back{};
		// Parsed with parseIpRange itself, so the check covers the written form and not only the
		// text of the table.
		EXPECT_TRUE(parseIpRange(c->toText(&v), back)) << t.text;
		EXPECT_EQ(back, v) << t.text;
	}
}

TEST(IpRangeConvertor, TheTwoFormsCanBeTurnedOff)
{
	struct {
		// Whether a lone address and the address/mask form are allowed. The form with a dash is
		// accepted under each setting tried here.
		bool single, network;
		const char* text;
		bool valid;
	} cases[] = {
		{false, true, "10.0.0.5", false},
		{false, true, "10.0.0.5-10.0.0.5", true},
		{false, true, "10.0.0.0/24", true},
		{true, false, "10.0.0.0/24", false},
		{true, false, "10.0.0.5", true},
		{true, false, "10.0.0.0-10.0.0.255", true},
		{false, false, "10.0.0.1-10.0.0.9", true},
		{false, false, "10.0.0.1", false},
	};
	for (const auto& t : cases) {
		ref<IConvertor> c = newIpRangeConvertor(t.single, t.network);
		EXPECT_EQ(c->isValid(t.text), t.valid) << t.text << " single " << t.single << " network " << t.network;
	}

	// Each writes only forms it reads back.
	IpRange one = ipPair("10.0.0.5", "10.0.0.5");
	IpRange block = ipPair("10.0.0.0", "10.0.0.255");
	ref<IConvertor> noSingle = newIpRangeConvertor(false, true);
	ref<IConvertor> noNetwork = newIpRangeConvertor(true, false);
	// With single addresses off, one address is written as a pair with equal ends, not as a /32,
	// although networks are on.
	EXPECT_EQ(noSingle->toText(&one), "10.0.0.5-10.0.0.5");
	EXPECT_EQ(noSingle->toText(&block), "10.0.0.0/24");
	// With networks off, a block that would fit a prefix is spelled out by its two ends.
	EXPECT_EQ(noNetwork->toText(&one), "10.0.0.5");
	EXPECT_EQ(noNetwork->toText(&block), "10.0.0.0-10.0.0.255");
}

TEST(IpRangeConvertor, SetAndOrder)
{
	ref<IConvertor> c = newIpRangeConvertor();
	IpRange zero{};
	EXPECT_TRUE(c->isSet(&zero));  // the all-zero range is a value
	IpRange v = ipPair("1.2.3.4", "5.6.7.8");
	// Unsetting leaves the all-zero range, which isSet reports as set. Code that needs an empty
	// state for a range has to keep it elsewhere.
	c->unset(&v);
	EXPECT_EQ(v, IpRange{});

	const std::pair<IpRange, IpRange> ordered[] = {
		{ipPair("1.0.0.2", "1.0.0.2"), ipPair("2.0.0.1", "2.0.0.1")},
		{ipPair("10.0.0.1", "10.0.0.2"), ipPair("10.0.0.1", "10.0.0.10")},
		{ipPair("10.0.0.1", "255.0.0.0"), ipPair("10.0.0.2", "10.0.0.2")},
		{ipPair("10.0.0.0", "1.0.0.2"), ipPair("10.0.0.0", "2.0.0.1")},
	};
	for (const auto& [a, b] : ordered) {
		EXPECT_TRUE(c->less(&a, &b)) << rangeText(a) << " < " << rangeText(b);
		EXPECT_FALSE(c->less(&b, &a)) << rangeText(b) << " < " << rangeText(a);
		EXPECT_FALSE(c->less(&a, &a));
	}
}

// --- IPv6 ---

TEST(Ipv6Convertor, Table)
{
	ref<IConvertor> c = newIpv6Convertor();
	// The written form is the short one: lower case, no leading zeros, the run of zero groups
	// folded into "::", and a mapped IPv4 address in dotted form. A bare IPv4 address and an
	// address with a zone such as "%eth0" are refused.
	struct {
		const char* text;
		const char* written;  // nullptr: invalid
	} cases[] = {
		{"::1", "::1"},
		{"::", "::"},
		{"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
		{"fe80::0001", "fe80::1"},
		{"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
		{"", nullptr},
		{"10.0.0.1", nullptr},
		{"fe80::1%eth0", nullptr},
		{"1:2:3:4:5:6:7:8:9", nullptr},
		{"::g", nullptr},
	};
	for (const auto& t : cases) {
		EXPECT_EQ(c->isValid(t.text), t.written != nullptr) << t.text;
		Ip6 v;
		// Filled with a pattern so that a refused text which still wrote some bytes would be
		// noticed.
		v.fill(0xab);
		c->fromText(&v, t.text);
		if (!t.written) {
			Ip6 untouched;
			untouched.fill(0xab);
			EXPECT_EQ(v, untouched) << "changed by " << t.text;
			continue;
		}
		EXPECT_EQ(c->toText(&v), t.written) << t.text;
	}

	Ip6 zero{}, one{}, high{};
	// The bytes are in network order: index 15 is the lowest byte, so this is "::1", and index 0
	// the highest.
	one[15] = 1;
	high[0] = 0x20;
	EXPECT_FALSE(c->isSet(&zero));
	EXPECT_TRUE(c->isSet(&one));
	EXPECT_TRUE(c->less(&zero, &one));
	EXPECT_TRUE(c->less(&one, &high));  // bytes in order, the first decides
	EXPECT_FALSE(c->less(&high, &one));
	EXPECT_FALSE(c->less(&one, &one));
	c->unset(&high);
	EXPECT_EQ(high, Ip6{});
}

// --- MAC addresses ---

struct MacCase {
	const char* text;
	bool valid;
	// Not looked at when the text is invalid.
	Bytes value;
};

const Bytes kSample = bytes({0x00, 0x0c, 0x29, 0xab, 0xcd, 0xef});
// Six zero bytes, which is different from an empty value: the convertor writes this one as zeros
// and an empty one as "XX" groups.
const Bytes kZero = Bytes(6, '\0');

// A byte takes at most two digits and ends early at a ":", so "000:11:22:33:44" reads as 00, 0,
// 11, 22, 33, 44 and makes six. Fewer or more than six bytes are refused, but a text with no
// digits, empty or blank, means the zero address. A tab does not count as a blank.
const MacCase kMacCases[] = {
	{"00:0c:29:ab:cd:ef", true, kSample},
	{"00:0C:29:AB:CD:EF", true, kSample},
	{"0:c:29:ab:cd:ef", true, kSample},  // one digit makes a byte too
	{"000C29ABCDEF", true, kSample},
	{"00 0c 29 ab cd ef", true, kSample},  // blanks anywhere
	{" 00:0c: 29 :ab:cd:ef ", true, kSample},
	{"00:0c:29:ab:cd:ef:", true, kSample},  // one ":" after the last byte too
	{"000:11:22:33:44", true, bytes({0x00, 0x00, 0x11, 0x22, 0x33, 0x44})},
	{"", true, kZero},
	{"   ", true, kZero},
	{"00:11:22:33:44", false, {}},
	{"00::11:22:33:44:55", false, {}},
	{":00:11:22:33:44:55", false, {}},
	{"00:11:22:33:44:55:66", false, {}},
	{"001122334455667788", false, {}},
	{"00-11-22-33-44-55", false, {}},
	{"0g:11:22:33:44:55", false, {}},
	{":", false, {}},
	{"00:11:22:33:44:55\t", false, {}},
};

TEST(MacConvertor, ParseTable)
{
	ref<IConvertor> c = newMacConvertor();
	for (const auto& t : kMacCases) {
		EXPECT_EQ(c->isValid(t.text), t.valid) << '"' << t.text << '"';
		Bytes v = "keep";
		c->fromText(&v, t.text);
		// A refused text must leave the earlier value in place, whatever was read before the
		// fault.
		EXPECT_EQ(v, t.valid ? t.value : Bytes("keep")) << t.text;
	}
}

TEST(MacConvertor, TextsSetOrder)
{
	ref<IConvertor> c = newMacConvertor();
	struct {
		// The two answers follow different rules. The text needs exactly six bytes, or it is a row
		// of "XX". Being set needs a byte other than zero among the first six, so five bytes can
		// be set and still have no readable text.
		Bytes value;
		const char* text;
		bool set;
	} cases[] = {
		{kSample, "00:0C:29:AB:CD:EF", true},
		{kZero, "00:00:00:00:00:00", false},
		{bytes({0, 0, 0, 0, 0, 1}), "00:00:00:00:00:01", true},
		{bytes({0, 0x11, 0x22, 0x33, 0x44}), "XX:XX:XX:XX:XX:XX", true},  // five bytes
		{bytes({0, 0, 0, 0, 0, 0, 7}), "XX:XX:XX:XX:XX:XX", false},       // only the first six count
		{Bytes(), "XX:XX:XX:XX:XX:XX", false},
	};
	for (const auto& t : cases) {
		EXPECT_EQ(c->toText(&t.value), t.text);
		EXPECT_EQ(c->isSet(&t.value), t.set) << t.text;
	}
	Bytes v = kSample;
	c->unset(&v);
	// Unset means six zero bytes, not an empty value.
	EXPECT_EQ(v, kZero);

	const std::pair<Bytes, Bytes> ordered[] = {
		{kZero, kSample}, {bytes({0x7f, 0, 0, 0, 0, 0}), bytes({0x80, 0, 0, 0, 0, 0})},  // unsigned bytes
		{bytes({1, 2, 3}), bytes({1, 2, 3, 0, 0, 0})},                                   // a proper prefix first
	};
	// Compared as signed chars, 0x80 would be -128 and come before 0x7f; the first byte that
	// differs must be taken as unsigned.
	for (const auto& [a, b] : ordered) {
		EXPECT_TRUE(c->less(&a, &b));
		EXPECT_FALSE(c->less(&b, &a));
		EXPECT_FALSE(c->less(&a, &a));
	}
}

// --- physical addresses (SNMP octet strings) ---

TEST(PhysAddrConvertor, Texts)
{
	ref<IConvertor> c = newPhysAddrConvertor();
	// Unlike a MAC address the length is free, and an empty value is written as an empty text.
	struct {
		Bytes value;
		const char* text;
	} cases[] = {
		{bytes({0x00, 0x1a}), "00:1A"},
		{bytes({0xff}), "FF"},
		{kSample, "00:0C:29:AB:CD:EF"},
		{Bytes(), ""},
	};
	for (const auto& t : cases) {
		EXPECT_EQ(c->toText(&t.value), t.text);
		EXPECT_EQ(c->isSet(&t.value), !t.value.empty());
	}
	Bytes v = kSample;
	c->unset(&v);
	// Here unset means no bytes at all, where the MAC convertor leaves six zeros.
	EXPECT_TRUE(v.empty());
	Bytes a = bytes({0x00, 0x1a}), b = bytes({0x00, 0x1a, 0x00}), d = bytes({0x80});
	// A value comes before a longer one that starts with it, and 0x80 sorts after 0x00 because
	// bytes are unsigned.
	EXPECT_TRUE(c->less(&a, &b));
	EXPECT_TRUE(c->less(&b, &d));
	EXPECT_FALSE(c->less(&d, &a));
}

TEST(PhysAddrConvertor, ParseTable)
{
	ref<IConvertor> c = newPhysAddrConvertor();
	// Stricter than the MAC convertor: a ":" at the end, a group of one digit and an empty text
	// are refused. So the empty text that an empty value is written as cannot be read back.
	struct {
		const char* text;
		bool valid;
		Bytes value;
	} cases[] = {
		{"00:1A", true, bytes({0x00, 0x1a})},
		{"00:1a", true, bytes({0x00, 0x1a})},
		{"FF", true, bytes({0xff})},
		{"00:0c:29:ab:cd:ef", true, kSample},
		{"00:1A:", false, {}},
		{"", false, {}},
		{"0", false, {}},
		{"00::1A", false, {}},
		{":00", false, {}},
		{"00:1A:2B3", false, {}},
	};
	for (const auto& t : cases) {
		EXPECT_EQ(c->isValid(t.text), t.valid) << '"' << t.text << '"';
		// Refused texts are only checked for validity here; what the parser leaves behind after
		// one is covered by the next test.
		if (t.valid) {
			Bytes v = "old";
			c->fromText(&v, t.text);
			EXPECT_EQ(v, t.value) << t.text;
		}
	}
}

// Every byte is exactly two hexadecimal digits. A longer run of digits is
// never read as one number and a group without digits never adds a byte.
TEST(PhysAddrConvertor, AGroupOfAnythingButTwoHexDigitsIsRefused)
{
	ref<IConvertor> c = newPhysAddrConvertor();
	struct {
		const char* text;
		// In "001A" the first group is complete when the missing ":" is noticed, so one byte is
		// left. In "0:1A" the first group is already bad and nothing is.
		Bytes readBefore;  // the groups before the bad one
	} cases[] = {
		{"001A", bytes({0x00})},  // "00" then "1" where ":" belongs
		{"001A2B:3C", bytes({0x00})},
		{"0:1A", {}},
		{"1:1A", {}},
		{" 1:1A", {}},
		{"+1:1A", {}},
		{"-1:1A", {}},
		{"0x:1A", {}},
		{"zz:1A", {}},
		{"00:zz", bytes({0x00})},
		{"00:g0:1A", bytes({0x00})},
		{"00:0", bytes({0x00})},
		{"00: 1", bytes({0x00})},
	};
	for (const auto& t : cases) {
		EXPECT_FALSE(c->isValid(t.text)) << t.text;
		Bytes v = "old";
		// parsePhysAddr fills its output as it goes: the old content is gone even when it fails,
		// and the groups before the fault remain. Look at the result before using the bytes.
		EXPECT_FALSE(parsePhysAddr(t.text, v)) << t.text;
		EXPECT_EQ(v, t.readBefore) << t.text;
	}
}

TEST(AddressConvertors, Describe)
{
	// The range factory can also take two flags, so a lambda calls it with none and gives it the
	// signature the table needs.
	const std::pair<std::function<IConvertor*()>, const char*> cases[] = {
		{newIpConvertor, "ip address"},
		{newNetworkConvertor, "network address"},
		{[] { return newIpRangeConvertor(); }, "ip address range"},
		{newIpv6Convertor, "ipv6 address"},
		{newMacConvertor, "MAC address"},
		{newPhysAddrConvertor, "physaddr"},
	};
	for (const auto& [make, text] : cases) {
		ref<IConvertor> c = make();
		EXPECT_EQ(c->describe(), text);
		// A new convertor held by one ref has a count of exactly 1. A higher count would mean a
		// reference nobody gives back, and the object would never be freed.
		EXPECT_EQ(c->refCount(), 1u);
	}
}

}  // namespace
