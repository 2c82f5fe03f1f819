// SNMP values written as their MIB node describes them: enumerations,
// display hints of numbers and of octet strings, signed types; and the view
// of a "Mib Node" the convertor reads them through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/convert/factories.h"
#include "base/convert/mib_value_convertor.h"
#include "base/object/registry.h"
#include "base/schema/registration.h"
#include "base/schema/rule_types.h"

namespace {

constexpr uint32_t kGauge = 7;  // any syntax other than the three the convertor knows

class MibValueTest : public ::testing::Test {
protected:
	MibValueTest()
	{
		registerRootTypes(reg);
		registerMibNode(reg);
	}

	// A node of that syntax and hint, and its convertor.
	ref<IConvertor> convertor(uint32_t type, const std::string& hint, std::vector<uint32_t> enumIds = {},
		std::vector<std::string> enumStrings = {})
	{
		node = new MibNode;
		node->type = type;
		node->hint = hint;
		node->enumIDs = std::move(enumIds);
		node->enumStrings = std::move(enumStrings);
		return newMibValueConvertor(node.get());
	}

	std::string number(uint32_t type, const std::string& hint, uint32_t value)
	{
		return convertor(type, hint)->toText(&value);
	}

	std::string octets(const std::string& hint, const std::string& value)
	{
		return convertor(MIB_OCTET_STRING, hint)->toText(&value);
	}

	ObjectBase reg;
	ref<MibNode> node;
};

TEST_F(MibValueTest, Enumerations)
{
	ref<IConvertor> c = convertor(MIB_INTEGER, "", {1, 2, 0xffffffff}, {"up", "down", "none"});
	struct {
		uint32_t value;
		const char* text;
	} cases[] = {
		{1, "up (1)"},
		{2, "down (2)"},
		{0xffffffff, "none (-1)"},  // the number is written signed
		{3, "3"},
		{0, "0"},
	};
	for (const auto& t : cases)
		EXPECT_EQ(c->toText(&t.value), t.text) << t.value;

	// an id without a text of its own is written as a number
	ref<IConvertor> shortList = convertor(MIB_INTEGER, "", {1, 2}, {"up"});
	uint32_t two = 2;
	EXPECT_EQ(shortList->toText(&two), "2");

	// the enumeration comes before the decimal places of the hint
	ref<IConvertor> withHint = convertor(MIB_INTEGER, "d-2", {100}, {"full"});
	uint32_t hundred = 100, other = 150;
	EXPECT_EQ(withHint->toText(&hundred), "full (100)");
	EXPECT_EQ(withHint->toText(&other), "1.50");
}

TEST_F(MibValueTest, NumberHints)
{
	struct {
		uint32_t type;
		const char* hint;
		uint32_t value;
		const char* text;
	} cases[] = {
		{MIB_INTEGER, "d-2", 1234, "12.34"},
		{MIB_INTEGER, "d-2", 100, "1.00"},
		{MIB_INTEGER, "d-2", 5, "0.05"},
		{MIB_INTEGER, "d-2", uint32_t(-5), "-0.05"},  // the sign stays with a zero integer part
		{MIB_INTEGER, "d-2", uint32_t(-1234), "-12.34"},
		{MIB_INTEGER, "d-1", 7, "0.7"},
		{MIB_INTEGER, "d-3", 1500, "1.500"},
		{MIB_INTEGER, "d-5", 123456, "1.23456"},
		{MIB_INTEGER, "d-12", 5, "0.000000000005"},
		{MIB_INTEGER, "d-2abc", 1234, "12.34"},  // the tail is read as "%d" reads it
		{MIB_INTEGER, "d -2", 1234, "12.34"},
		{MIB_INTEGER, "d-0", 1234, "1234"},
		{MIB_INTEGER, "d2", 1234, "1234"},  // only a negative number gives places
		{MIB_INTEGER, "d", 1234, "1234"},
		{MIB_INTEGER, "d- 2", 1234, "1234"},
		{kGauge, "d-2", 0x80000000u, "-21474836.48"},  // the fixed point is signed whatever the type
		{kGauge, "x", 255, "ff"},
		{kGauge, "x", 0, "0"},
		{kGauge, "o", 8, "10"},
		{kGauge, "b", 5, "101"},
		{kGauge, "b", 0, ""},  // binary 0 is the empty text
		{kGauge, "", 4294967295u, "4294967295"},
		{kGauge, "t", 42, "42"},
		{MIB_INTEGER, "", uint32_t(-1), "-1"},
		{MIB_INTEGER32, "", uint32_t(-7), "-7"},
		{MIB_INTEGER, "x", uint32_t(-1), "-1"},  // negative signed values stay decimal
		{MIB_INTEGER, "x", 255, "ff"},
		{MIB_INTEGER32, "b", 6, "110"},
		{0, "", 17, "17"},
	};
	for (const auto& t : cases)
		EXPECT_EQ(number(t.type, t.hint, t.value), t.text) << "type " << t.type << " hint " << t.hint;
}

TEST_F(MibValueTest, OctetStringHints)
{
	struct {
		const char* hint;
		std::string value;
		const char* text;
	} cases[] = {
		{"1x:", std::string("\x00\x1a\x2b", 3), "0:1a:2b"}, {"", "hello", "hello"},  // no hint: the string itself
		{"255a", "hello", "hello"}, {"1t", "ab", "ab"}, {"1x:", "", ""},
		{"*1x:", std::string("\x00\x1a", 2), "0:1a"},  // the repeat mark is dropped
		{"1d.1d.1d.1d", "\xc0\xa8\x01\x02", "192.168.1.2"},
		{"1d.1d", "\x01\x02\x03\x04", "1.234"},  // the last spec, with no separator, goes on
		{"2x", "\x01\x02\x03", "1023"},          // 0x0102, then 0x03
		{"2x-", "\x01\x02\x03\x04\x05", "102-304-5"},
		{"1x:/1d", "\x0a\x0b\x0c", "a:1112"},                   // "/" after the separator is dropped
		{"5d", std::string("\x00\x00\x01\x00\x09", 5), "256"},  // a number takes four bytes at most
		{"1q", "\x01\x02", ""},                                 // an unknown format writes nothing
		{"2a1x:", "ab\x01\x02", "ab1:2"}, {"1b ", std::string("\x05\x00", 2), "101 "},  // binary 0 is empty
		{"99999999999a", "text", "text"}, {"0x", "\x01\x02", ""},  // a length of 0 writes nothing and ends the text
		{"x", "\x01\x02", "102"},                                  // no length: 255 bytes, the first four as a number
		{"1", "ab", "ab"},                                         // a length without format keeps "a"
	};
	for (const auto& t : cases)
		EXPECT_EQ(octets(t.hint, t.value), t.text) << "hint " << t.hint;
}

TEST_F(MibValueTest, Interface)
{
	ref<IConvertor> number = convertor(MIB_INTEGER, "");
	EXPECT_EQ(number->describe(), "mib value");
	EXPECT_TRUE(number->isValid("anything"));
	EXPECT_TRUE(number->isValid(""));
	uint32_t v = 5;
	number->fromText(&v, "7");  // output only
	EXPECT_EQ(v, 5u);
	EXPECT_TRUE(number->isSet(&v));
	number->unset(&v);
	EXPECT_EQ(v, 0u);
	EXPECT_TRUE(number->isSet(&v));

	ref<IConvertor> text = convertor(MIB_OCTET_STRING, "");
	std::string s = "abc";
	text->unset(&s);
	EXPECT_EQ(s, "");
	EXPECT_EQ(node->refCount(), 2u);  // the test's and the convertor's
}

TEST_F(MibValueTest, Order)
{
	auto less = [&](uint32_t type, auto a, auto b) { return convertor(type, "")->less(&a, &b); };
	EXPECT_TRUE(less(MIB_INTEGER, uint32_t(-1), uint32_t(1)));
	EXPECT_FALSE(less(MIB_INTEGER, uint32_t(1), uint32_t(-1)));
	EXPECT_TRUE(less(MIB_INTEGER32, uint32_t(-5), uint32_t(-1)));
	EXPECT_TRUE(less(kGauge, uint32_t(1), uint32_t(-1)));
	EXPECT_FALSE(less(kGauge, uint32_t(-1), uint32_t(1)));
	EXPECT_FALSE(less(kGauge, uint32_t(3), uint32_t(3)));
	EXPECT_TRUE(less(MIB_OCTET_STRING, std::string("ab"), std::string("abc")));
	EXPECT_TRUE(less(MIB_OCTET_STRING, std::string("\x7f"), std::string("\x80")));
	EXPECT_FALSE(less(MIB_OCTET_STRING, std::string("b"), std::string("abc")));
}

TEST_F(MibValueTest, ANodeWithoutTheFieldsWritesPlainNumbers)
{
	ref<BaseObject> plain = new BaseObject(5, "not a mib node");
	ref<IConvertor> c = newMibValueConvertor(plain.get());
	uint32_t v = 4294967295u;
	EXPECT_EQ(c->toText(&v), "4294967295");
	ref<IConvertor> none = newMibValueConvertor(nullptr);
	EXPECT_EQ(none->toText(&v), "4294967295");
}

TEST_F(MibValueTest, NodeView)
{
	ref<MibNode> n = new MibNode;
	n->name = "ifType";
	n->parentID = 12;
	n->childrenIDs = {1, 2};
	n->oid = 3;
	n->type = MIB_INTEGER;
	n->hint = "d";
	n->enumIDs = {6};
	n->enumStrings = {"ethernetCsmacd"};
	MibNodeView view(n.get());
	EXPECT_EQ(view.name(), "ifType");
	EXPECT_EQ(view.parentId(), 12u);
	EXPECT_EQ(view.childrenIds(), (std::vector<uint32_t>{1, 2}));
	EXPECT_EQ(view.oid(), 3u);
	EXPECT_EQ(view.type(), uint32_t(MIB_INTEGER));
	EXPECT_EQ(view.hint(), "d");
	EXPECT_EQ(view.enumIds(), (std::vector<uint32_t>{6}));
	EXPECT_EQ(view.enumStrings(), (std::vector<std::string>{"ethernetCsmacd"}));

	MibNodeView empty(nullptr);
	EXPECT_EQ(empty.parentId(), BADID);
	EXPECT_TRUE(empty.childrenIds().empty());
	EXPECT_EQ(empty.type(), 0u);
	EXPECT_EQ(empty.hint(), "");
}

}  // namespace
