// The list convertor as the schema and the text templates build it, over the
// real element convertors: number, address, network, range, MAC, colour and
// text lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/convert/factories.h"
#include "base/object/values.h"
#include "tests/base/convert/convertor_test_support.h"

namespace {

using namespace wardex::test;

using U32s = std::vector<uint32_t>;
using Ranges = std::vector<IpRange>;
using Strings = std::vector<std::string>;

// Pieces are split at a comma and a blank together, so "1,2" stays one piece, which the number
// convertor refuses.
TEST(ListOfNumbers, CommaSeparated)
{
	ref<IConvertor> conv = newListConvertor(newU32ListAdapter(), newNumberConvertor());
	U32s list{1, 2, 3};
	EXPECT_EQ(conv->toText(&list), "1, 2, 3");
	// The empty text counts as one empty piece, not as an empty list, and the number convertor
	// reads that piece as 0.
	struct Case {
		const char* text;
		bool valid;
		U32s read;
	} cases[] = {
		{"1, 2", true, {1, 2}},
		{"1,2", false, {}},
		{"", true, {0}},
		{"4294967295, 0", true, {4294967295u, 0}},
		{"1, 2x", false, {}},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(conv->isValid(c.text), c.valid) << c.text;
		if (!c.valid)
			continue;
		// The list starts with a 9, so a fromText that appended instead of replacing would show.
		U32s read{9};
		conv->fromText(&read, c.text);
		EXPECT_EQ(read, c.read) << c.text;
	}
	// The list passes on its element's description. As a signed 32-bit number -1 has the same bits
	// as 4294967295, which the table above accepts.
	EXPECT_EQ(conv->describe(), "decimal number in range [0;-1]");
}

TEST(ListOfNumbers, SixtyFourBit)
{
	ref<IConvertor> conv = newListConvertor(newNumber64ListAdapter(), newNumber64Convertor());
	// The second value is 2^64 - 1, so a cut to 32 bits anywhere on the way to the text would
	// show.
	std::vector<uint64_t> list{5, 18446744073709551615ull};
	EXPECT_EQ(conv->toText(&list), "5, 18446744073709551615");
	EXPECT_TRUE(conv->isValid("0, 000"));
	EXPECT_FALSE(conv->isValid(""));  // an empty 64-bit number is refused
	EXPECT_FALSE(conv->isValid("1, abc"));
}

TEST(ListOfAddresses, ColumnAndFirstOnly)
{
	U32s list{ip("10.0.0.1"), ip("192.168.1.1")};
	ref<IConvertor> comma = newListConvertor(newU32ListAdapter(), newIpConvertor());
	ref<IConvertor> column = newListConvertor(newU32ListAdapter(), newIpConvertor(), true);
	// The third argument chooses CR LF in place of the comma and blank; the fourth limits the list
	// to one element.
	ref<IConvertor> first = newListConvertor(newU32ListAdapter(), newIpConvertor(), false, true);
	EXPECT_EQ(comma->toText(&list), "10.0.0.1, 192.168.1.1");
	EXPECT_EQ(column->toText(&list), "10.0.0.1\r\n192.168.1.1");
	EXPECT_EQ(first->toText(&list), "10.0.0.1");

	U32s read;
	ASSERT_TRUE(column->isValid("10.0.0.2\r\n10.0.0.3"));
	column->fromText(&read, "10.0.0.2\r\n10.0.0.3");
	EXPECT_EQ(read, (U32s{ip("10.0.0.2"), ip("10.0.0.3")}));
	// The comma list does not split at CR LF, so both addresses reach the element convertor as one
	// piece and are refused.
	EXPECT_FALSE(comma->isValid("10.0.0.2\r\n10.0.0.3"));
	EXPECT_FALSE(first->isValid("10.0.0.1, 10.0.0.2"));
	// One bad piece refuses the whole text, however good the others are.
	EXPECT_FALSE(comma->isValid("10.0.0.1, 256.0.0.1"));
	EXPECT_EQ(comma->describe(), "ip address");
}

TEST(ListOfNetworks, AddressAndMaskPairs)
{
	// Networks and ranges share this adapter, because both are pairs in an IpRange. The element
	// convertor alone decides whether the second half is a mask or a last address.
	ref<IConvertor> conv = newListConvertor(newRangeListAdapter(), newNetworkConvertor());
	Ranges list{ipPair("10.0.0.0", "255.255.255.0"), ipPair("192.168.0.0", "255.255.0.0")};
	EXPECT_EQ(conv->toText(&list), "10.0.0.0/24, 192.168.0.0/16");
	Ranges read;
	// A prefix length and a dotted mask are both read, and both end as the same pair: /16 is
	// 255.255.0.0.
	ASSERT_TRUE(conv->isValid("10.0.0.0/24, 192.168.0.0/255.255.0.0"));
	conv->fromText(&read, "10.0.0.0/24, 192.168.0.0/255.255.0.0");
	EXPECT_EQ(read, list);
	EXPECT_FALSE(conv->isValid("10.0.0.0/24, 10.0.0.1/24"));  // host bits
}

TEST(ListOfRanges, EachFormOfRange)
{
	ref<IConvertor> conv = newListConvertor(newRangeListAdapter(), newIpRangeConvertor(true, true));
	// One pair for each form: .0 to .255 fills a whole /24 block, .1 to .2 fits no single block
	// and is written with both ends, and equal ends shrink to one address.
	Ranges list{ipPair("10.0.0.0", "10.0.0.255"), ipPair("10.0.0.1", "10.0.0.2"), ipPair("10.0.0.5", "10.0.0.5")};
	EXPECT_EQ(conv->toText(&list), "10.0.0.0/24, 10.0.0.1-10.0.0.2, 10.0.0.5");
	Ranges read;
	conv->fromText(&read, "10.0.0.0/24, 10.0.0.1-10.0.0.2, 10.0.0.5");
	EXPECT_EQ(read, list);
}

// A device's "macs": one byte string of 6-byte records.
TEST(ListOfMacs, SixByteRecords)
{
	ref<IConvertor> conv = newListConvertor(newMacListAdapter(), newMacConvertor());
	// The length must be given: the literal begins with a zero byte, where a plain C string would
	// end and leave an empty list.
	Bytes macs("\x00\x0c\x29\xab\xcd\xef\x00\x11\x22\x33\x44\x55", 12);
	EXPECT_EQ(conv->toText(&macs), "00:0C:29:AB:CD:EF, 00:11:22:33:44:55");
	Bytes read;
	ASSERT_TRUE(conv->isValid("00:0c:29:ab:cd:ef, 001122334455"));
	conv->fromText(&read, "00:0c:29:ab:cd:ef, 001122334455");
	EXPECT_EQ(read, macs);
	conv->fromText(&read, "");
	// An empty text gives one zero record, while an empty list is written as "". Writing and
	// reading back therefore turns no elements into one.
	EXPECT_EQ(read, Bytes(6, '\0'));
	EXPECT_FALSE(conv->isValid("00:11:22:33:44"));
	EXPECT_FALSE(conv->isValid("00:11:22:33:44:55,00:11:22:33:44:55"));
	ref<IConvertor> first = newListConvertor(newMacListAdapter(), newMacConvertor(), false, true);
	EXPECT_EQ(first->toText(&macs), "00:0C:29:AB:CD:EF");
	Bytes none;
	EXPECT_EQ(conv->toText(&none), "");
}

TEST(ListOfColours, ThreeBytesEach)
{
	// The lowest byte of the number is written first: 255 is 0x0000ff and becomes FF0000, and
	// 0x123456 becomes 563412.
	ref<IConvertor> conv = newListConvertor(newU32ListAdapter(), newColorConvertor());
	U32s list{255, 0x00ff00, 0x123456};
	EXPECT_EQ(conv->toText(&list), "FF0000, 00FF00, 563412");
	U32s read;
	conv->fromText(&read, "FF0000, 00FF00, 563412");
	EXPECT_EQ(read, list);
	EXPECT_FALSE(conv->isValid("FF0000, FF00"));
}

TEST(ListOfTexts, FirstOnlyAndBlanks)
{
	Strings list{"", "b", "c"};
	ref<IConvertor> first = newListConvertor(newStringListAdapter(), newTextConvertor(), false, true);
	// First-only means the first element with a non-empty text, so the leading "" is passed over.
	EXPECT_EQ(first->toText(&list), "b");
	// The separator itself makes the text invalid here, since a first-only list holds one element.
	// "a,b" lacks the blank and passes as a single text.
	EXPECT_FALSE(first->isValid("a, b"));
	EXPECT_TRUE(first->isValid("a,b"));
	ref<IConvertor> comma = newListConvertor(newStringListAdapter(), newTextConvertor());
	EXPECT_EQ(comma->toText(&list), "b, c");
	Strings read;
	comma->fromText(&read, " a ,b");  // pieces keep their blanks
	EXPECT_EQ(read, (Strings{" a ,b"}));
	comma->fromText(&read, " a,  b");
	// The split takes the comma and one blank; the second blank stays at the front of " b".
	EXPECT_EQ(read, (Strings{" a", " b"}));
}

// The fields of the list type codes get these lists when they bring no
// convertor of their own.
TEST(ListDefaults, TypeCodes)
{
	U32s addresses{ip("10.0.0.1"), ip("10.0.0.2")};
	U32s numbers{1, 2};
	Strings texts{"a", "b"};
	EXPECT_EQ(ref<IConvertor>(defaultConvertor(PROP_IP_LIST))->toText(&addresses), "10.0.0.1, 10.0.0.2");
	EXPECT_EQ(ref<IConvertor>(defaultConvertor(PROP_U32_LIST))->toText(&numbers), "1, 2");
	EXPECT_EQ(ref<IConvertor>(defaultConvertor(PROP_STRING_LIST))->toText(&texts), "a, b");
}

}  // namespace
