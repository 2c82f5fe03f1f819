// The convertors of booleans, texts, byte strings, object ids, colours and
// embedded objects, and the helpers they share.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/convert/factories.h"
#include "base/convert/scalar_convertors.h"
#include "base/object/registry.h"
#include "platform/bedrock/hex.h"
#include "tests/base/convert/convertor_test_support.h"

namespace {

using namespace wardex::test;

// --- BoolConvertor ---

TEST(BoolConvertor, OnlyTheTrueTextReadsAsTrue)
{
	ref<IConvertor> c(newBoolConvertor("yes", "no"));
	// The value starts as true, so the rows that end in false show that fromText wrote it: an
	// invalid text stores false and does not keep the old value.
	expectReads<bool>(*c,
		{
			{"yes", true, true},
			{"no", true, false},
			{"Yes", false, false},  // case counts
			{"YES", false, false},
			{"maybe", false, false},
			{"", false, false},
			{"yes ", false, false},
		},
		true);
}

TEST(BoolConvertor, WritesItsTextsAndOrdersFalseFirst)
{
	ref<IConvertor> c(newBoolConvertor("on", "off"));
	bool t = true, f = false;
	EXPECT_EQ(c->toText(&t), "on");
	EXPECT_EQ(c->toText(&f), "off");
	EXPECT_TRUE(c->isValid("on"));
	EXPECT_TRUE(c->isValid("off"));
	// The texts given to the factory are the whole vocabulary; "yes" means nothing to an on/off
	// convertor.
	EXPECT_FALSE(c->isValid("yes"));
	EXPECT_TRUE(c->less(&f, &t));
	EXPECT_FALSE(c->less(&t, &f));
	// A bool has no empty value: false counts as set, and unset leaves true as it was.
	EXPECT_TRUE(c->isSet(&f));
	c->unset(&t);
	EXPECT_TRUE(t);
	EXPECT_EQ(c->describe(), "boolean");
}

// --- TextConvertor, SingleLineTextConvertor ---

TEST(TextConvertor, LengthInBytesLimitsWhatIsValid)
{
	ref<IConvertor> c(newTextConvertor(2, 4));
	// The limits decide what isValid answers but do not stop or shorten a read: "a" and "abcde"
	// are stored whole. A caller that wants the limits kept has to ask isValid first.
	expectReads<std::string>(*c,
		{
			{"ab", true, "ab"},
			{"abcd", true, "abcd"},
			{"a", false, "a"},
			{"abcde", false, "abcde"},
			{"\xc3\xa4\xc3\xa4", true, "\xc3\xa4\xc3\xa4"},  // two letters, four bytes
			{"\xc3\xa4\xc3\xa4x", false, "\xc3\xa4\xc3\xa4x"},
		},
		std::string("old"));
	EXPECT_EQ(c->describe(), "text with number of symbols in range [2;4]");
}

TEST(TextConvertor, DefaultAcceptsEverything)
{
	ref<IConvertor> c(newTextConvertor());
	EXPECT_TRUE(c->isValid(""));
	EXPECT_TRUE(c->isValid(std::string(100000, 'x')));
	EXPECT_EQ(c->describe(), "text with number of symbols in range [0;-1]");
	// Line breaks pass through unchanged here; the single-line convertor below replaces them.
	std::string s = "line\r\nnext";
	EXPECT_EQ(c->toText(&s), "line\r\nnext");
	EXPECT_TRUE(c->isSet(&s));
	c->unset(&s);
	EXPECT_EQ(s, "");
	EXPECT_FALSE(c->isSet(&s));
}

TEST(TextConvertor, OrdersBytesUnsigned)
{
	ref<IConvertor> c(newTextConvertor());
	struct Case {
		std::string a, b;
		bool less;
	};
	// The comparison goes byte by byte, with a prefix before the longer text. Case is not folded:
	// "B" is 0x42 and sorts before "a", 0x61.
	std::vector<Case> cases = {
		{"a", "b", true},
		{"b", "a", false},
		{"a", "a", false},
		{"a", "ab", true},
		{"a", "\xff", true},  // 0xff is a large byte, not a negative one
		{"B", "a", true},
	};
	for (const auto& k : cases)
		EXPECT_EQ(c->less(&k.a, &k.b), k.less) << k.a << " < " << k.b;
}

TEST(SingleLineTextConvertor, BlanksLineBreaksAndReadsNothing)
{
	ref<IConvertor> c(newSingleLineTextConvertor());
	// Each line break character becomes one blank, so "\r\n" gives two blanks and "\n" gives one,
	// and the text keeps its length.
	std::string s = "one\r\ntwo\nthree";
	EXPECT_EQ(c->toText(&s), "one  two three");
	// A valid answer does not mean that the value will change: fromText ignores the text, and
	// "kept" stays.
	EXPECT_TRUE(c->isValid("anything"));
	std::string v = "kept";
	c->fromText(&v, "new");
	EXPECT_EQ(v, "kept");
	EXPECT_TRUE(c->isSet(&v));
	c->unset(&v);
	EXPECT_FALSE(c->isSet(&v));
	EXPECT_EQ(c->describe(), "convertor");
	std::string a = "a", b = "b";
	EXPECT_TRUE(c->less(&a, &b));
}

// --- RawConvertor ---

TEST(RawConvertor, WritesUpperCaseHex)
{
	ref<IConvertor> c(newRawConvertor());
	Bytes b("\x0a\xff", 2);
	EXPECT_EQ(c->toText(&b), "0AFF");
	Bytes empty;
	EXPECT_EQ(c->toText(&empty), "");
	// A zero byte is data and not an end mark, so it is written as "00", while the empty value
	// above gives an empty text.
	Bytes zero(1, '\0');
	EXPECT_EQ(c->toText(&zero), "00");
}

TEST(RawConvertor, ReadsPairsOfHexDigits)
{
	ref<IConvertor> c(newRawConvertor());
	// The two faults leave different values. An odd length is noticed before any byte is stored
	// and leaves the value empty. A bad digit in a text of even length ends the read at its pair:
	// "0a f00" splits into "0a", " f" and "00", and 0x0a stays. The old value is lost in both
	// cases.
	expectReads<Bytes>(*c,
		{
			{"0aff", true, Bytes("\x0a\xff", 2)}, {"0AfF", true, Bytes("\x0a\xff", 2)}, {"", true, Bytes()},
			{"0af", false, Bytes()},                                         // odd length
			{"0aXf", false, Bytes("\x0a", 1)},                               // the bytes before the fault stay
			{"0a f00", false, Bytes("\x0a", 1)}, {"0a ff", false, Bytes()},  // odd length: nothing is read
		},
		Bytes("old"));
}

TEST(RawConvertor, SetUnsetDescribeLess)
{
	ref<IConvertor> c(newRawConvertor());
	Bytes v("\x01", 1);
	EXPECT_TRUE(c->isSet(&v));
	c->unset(&v);
	EXPECT_TRUE(v.empty());
	EXPECT_FALSE(c->isSet(&v));
	EXPECT_EQ(c->describe(), "raw");
	struct Case {
		Bytes a, b;
		bool less;
	};
	// The explicit lengths matter: taken from the literal alone, "\x01\x00" would end at its zero
	// byte and equal "\x01".
	std::vector<Case> cases = {
		{Bytes("\x01", 1), Bytes("\x80", 1), true},  // unsigned bytes
		{Bytes("\x80", 1), Bytes("\x01", 1), false},
		{Bytes("\x01", 1), Bytes("\x01\x00", 2), true},  // a proper prefix first
		{Bytes("\x01\x00", 2), Bytes("\x01", 1), false},
		{Bytes(), Bytes(), false},
	};
	for (const auto& k : cases)
		EXPECT_EQ(c->less(&k.a, &k.b), k.less) << zt::hexText(k.a, true) << " < " << zt::hexText(k.b, true);
}

// --- IdConvertor ---

TEST(IdConvertor, BadIdHasItsOwnText)
{
	ref<IConvertor> c(newIdConvertor());
	// 0 is written as a plain number; BADID is the id with a text of its own.
	uint32_t none = BADID, some = 10001, zero = 0;
	EXPECT_EQ(c->toText(&none), "badid");
	EXPECT_EQ(c->toText(&some), "10001");
	EXPECT_EQ(c->toText(&zero), "0");
	// BADID is the largest 32-bit number, so "badid", "4294967295" and "-1" all yield it. A failed
	// read stores BADID as well, in place of the 5, so the value alone does not show whether the
	// text was valid.
	expectReads<uint32_t>(*c,
		{
			{"badid", true, BADID}, {"10001", true, 10001}, {"4294967295", true, BADID}, {" 12", true, 12},
			{"12abc", true, 12},  // as "%u": what follows the number is not looked at
			{"-1", true, BADID},  // as "%u": negated modulo 2^32
			{"x", false, BADID}, {"", false, BADID}, {"Badid", false, BADID},
			{"4294967296", false, BADID},  // past 32 bits
		},
		uint32_t(5));
}

TEST(IdConvertor, SetUnsetDescribeLess)
{
	ref<IConvertor> c(newIdConvertor());
	// 0 is an id like others and counts as set. The unset value is BADID, which sorts after 10000
	// below because ids compare unsigned.
	uint32_t v = 0;
	EXPECT_TRUE(c->isSet(&v));
	c->unset(&v);
	EXPECT_EQ(v, BADID);
	EXPECT_FALSE(c->isSet(&v));
	EXPECT_EQ(c->describe(), "id");
	uint32_t a = 10000, b = BADID;
	EXPECT_TRUE(c->less(&a, &b));
	EXPECT_FALSE(c->less(&b, &a));
}

// --- ColorConvertor ---

TEST(ColorConvertor, FirstByteOfTheTextIsTheLowestByte)
{
	ref<IConvertor> c(newColorConvertor());
	struct Case {
		uint32_t value;
		std::string text;
	};
	// The lowest byte is written first: 0x123456 gives 56, 34, 12. The highest byte has no place
	// in the text, so 0xFF000000 reads the same as 0.
	std::vector<Case> cases = {{255, "FF0000"}, {0x123456, "563412"}, {0, "000000"}, {0xFF000000u, "000000"}};
	for (const auto& k : cases)
		EXPECT_EQ(c->toText(&k.value), k.text);
}

// A colour is three bytes: a text of fewer changes nothing, so no part of the
// colour comes from bytes that were never read.
TEST(ColorConvertor, ReadsExactlyThreeBytesAndKeepsTheValueOtherwise)
{
	ref<IConvertor> c(newColorConvertor());
	const uint32_t before = 0xABCDEF;
	// "0080FF" puts 0x00 in the lowest byte, 0x80 in the next and 0xFF in the third, which makes
	// 0xFF8000. A text that is too long is invalid but still stores its first three bytes, whereas
	// one that is too short keeps the old value.
	expectReads<uint32_t>(*c,
		{
			{"FF0000", true, 255}, {"ff0000", true, 255}, {"0080FF", true, 0xFF8000}, {"FF00", false, before},
			{"F", false, before}, {"", false, before}, {"GG0000", false, before},
			{"FF0000AA", false, 255},  // longer: the first three bytes
		},
		before);
}

TEST(ColorConvertor, AlwaysSet)
{
	ref<IConvertor> c(newColorConvertor());
	// 0 is a colour too, so it cannot stand for "not set"; unset therefore leaves the 9.
	uint32_t v = 0;
	EXPECT_TRUE(c->isSet(&v));
	v = 9;
	c->unset(&v);
	EXPECT_EQ(v, 9u);
	EXPECT_EQ(c->describe(), "color hex data");
	uint32_t a = 1, b = 2;
	EXPECT_TRUE(c->less(&a, &b));
}

// --- helpers ---

TEST(ScanNumbers, ReadsLikeScanfWithoutUndefinedOverflow)
{
	struct Case {
		std::string text, pattern;
		int count;
		std::vector<uint32_t> values;
	};
	// The result is the count of numbers read before the text and the pattern first disagree:
	// "12:x" gives 1. A width limits the digits taken, so "%2u%u" splits "123" into 12 and 3. "-2"
	// wraps to 2^32 - 2, but a number too big for 32 bits ends the scan uncounted, where scanf
	// leaves the result undefined.
	std::vector<Case> cases = {
		{"1/2/2020 03:04:05", "%u/%u/%u %u:%u:%u", 6, {1, 2, 2020, 3, 4, 5}},
		{"1/2/2020   03:04:05 tail", "%u/%u/%u %u:%u:%u", 6, {1, 2, 2020, 3, 4, 5}},
		{"1/2/2020\t03:04:05", "%u/%u/%u %u:%u:%u", 6, {1, 2, 2020, 3, 4, 5}},
		{"12:30", "%u :%u", 2, {12, 30}},  // a blank matches no white space too
		{"Jan/02/2020", "%u/%u/%u", 0, {}},
		{"12:x", "%u:%u", 1, {12}},
		{"123", "%2u%u", 2, {12, 3}},
		{" +7", "%u", 1, {7}},
		{"-2", "%u", 1, {4294967294u}},
		{"-", "%u", 0, {}},
		{"99999999999", "%u", 0, {}},
		{"1d 00:00:01.50", "%ud %2u:%2u:%2u.%2u", 5, {1, 0, 0, 1, 50}},
	};
	for (const auto& k : cases) {
		SCOPED_TRACE(k.text + " with " + k.pattern);
		// Six slots are enough for the longest pattern in the table. The ones not filled keep the
		// marker 0xdead and are cut off below, so the comparison covers the counted numbers alone.
		std::vector<uint32_t> out(6, 0xdead);
		int n = scanNumbers(k.text, k.pattern, out);
		EXPECT_EQ(n, k.count);
		out.resize(size_t(n));
		EXPECT_EQ(out, k.values);
	}
}

TEST(HexBytes, RoundTrip)
{
	// Every byte value goes through both directions, including 0 and the upper half, where a
	// signed char would be negative.
	Bytes all;
	for (int i = 0; i < 256; i++)
		all.push_back(char(i));
	Bytes back;
	ASSERT_TRUE(zt::readHex(zt::hexText(all, true), back));
	EXPECT_EQ(back, all);
	EXPECT_EQ(zt::hexText(Bytes("\xde\xad", 2), true), "DEAD");
}

TEST(FractionText, DigitsFollowTheUnit)
{
	// The unit sets the number of digits: 1000 means three, so 50 becomes ".050". Whole units are
	// dropped: 1234 leaves 234. A unit of 1 gives neither digits nor a point.
	EXPECT_EQ(fractionText(5, 10), ".5");
	EXPECT_EQ(fractionText(50, 1000), ".050");
	EXPECT_EQ(fractionText(1234, 1000), ".234");
	EXPECT_EQ(fractionText(7, 100), ".07");
	EXPECT_EQ(fractionText(7, 1), "");
}

// --- embedded objects ---

class Sample : public BaseObject {
public:
	const ObjectInterface* getInterface() const override { return iface; }
	// Shared by all Samples and null until the fixture has registered the type, so a Sample can be
	// dumped only inside an ObjectDumpTest.
	static inline const ObjectInterface* iface = nullptr;

	// The default is not 0 on purpose of the dump tests: a dump that left out zeros, and not the
	// values of a fresh object, would show this field.
	uint32_t count = 3;
	std::string note;
	std::string password;
	ref<BaseObject> inner;
	std::vector<ref<BaseObject>> items;
};

// A registry holding the root and one sample type whose fields cover the
// embedded-object codes.
class ObjectDumpTest : public ::testing::Test {
protected:
	ObjectDumpTest()
	{
		// The root comes first because the registration of Sample names it as the parent. Its two
		// fields also lead every Sample dump, before the fields that Sample adds.
		ObjectInterface* root = registry.registerType([] { return new BaseObject; }, nullptr, BADID, nullptr,
			TypeIndex::Root);
		root->addNumber("sys-id", &BaseObject::id, 0xfe0001);
		root->addString("sys-name", &BaseObject::name, 0xfe0010);
		ObjectInterface* t = registry.registerType([] { return new Sample; }, root, 1, "Sample", std::nullopt);
		Sample::iface = t;
		t->addNumber("count", &Sample::count, 0x100001);
		t->addString("note", &Sample::note, 0x100002);
		// The secret mark makes the dump write *** in place of the value.
		t->addString("password", &Sample::password, 0x100003)->secret = true;
		// The field is described by an offset and a type code, which have to fit the member:
		// PROP_OBJECT for a single ref, PROP_OBJECT_LIST for a vector of refs.
		t->add("inner", t->offsetOf(&Sample::inner), 0, MsgKind::None, PROP_OBJECT, nullptr, PROP_FLAG_CONFIG);
		t->add("items", t->offsetOf(&Sample::items), 0, MsgKind::None, PROP_OBJECT_LIST, nullptr, PROP_FLAG_CONFIG);
	}
	// The pointer is static and outlives the fixture, while the registry does not; clearing it
	// keeps a later test from using the table of an earlier registry.
	~ObjectDumpTest() override { Sample::iface = nullptr; }

	ObjectBase registry;
};

TEST_F(ObjectDumpTest, ShowsFieldsThatDifferFromThePrototype)
{
	// count and the two object fields keep their defaults and so are missing from the dump. The
	// password differs and gets its line, but masked.
	ref<Sample> s(new Sample);
	s->id = 5;
	s->name = "s";
	s->note = "hi";
	s->password = "pw";
	EXPECT_EQ(dumpObject(s.get()), "sys-id=5\nsys-name=s\nnote=hi\npassword=***\n");
	ref<Sample> plain(new Sample);
	EXPECT_EQ(dumpObject(plain.get()), "");
	EXPECT_EQ(dumpObject(nullptr), "NULL\n");
}

TEST_F(ObjectDumpTest, NestedObjectsAreIndented)
{
	ref<Sample> s(new Sample);
	s->id = 5;
	s->inner = new BaseObject(7, "x");
	// A null entry in a list is written as NULL, so the reader sees that it is there. A null inner
	// equals the prototype's and gets no line, as the test above shows. Each level indents by two
	// blanks.
	s->items = {ref<BaseObject>(new BaseObject(8, "y")), ref<BaseObject>()};
	EXPECT_EQ(dumpObject(s.get()),
		"sys-id=5\n"
		"inner=\n"
		"  sys-id=7\n"
		"  sys-name=x\n"
		"items=\n"
		"  sys-id=8\n"
		"  sys-name=y\n"
		"  NULL\n");
}

TEST_F(ObjectDumpTest, ConvertorsWriteNullOrALineBreakAndTheDump)
{
	// The flag chooses the storage behind the address: false for one ref, true for a vector of
	// refs.
	ref<IConvertor> one(newObjectDumpConvertor(false));
	ref<IConvertor> many(newObjectDumpConvertor(true));
	ref<BaseObject> none;
	ref<BaseObject> obj(new BaseObject(7, "x"));
	EXPECT_EQ(one->toText(&none), "NULL");
	EXPECT_EQ(one->toText(&obj), "\nsys-id=7\nsys-name=x\n");
	// A list starts with a line break whatever it holds, so an empty one gives "\n", and a null
	// entry ends its line, unlike the bare "NULL" of a single null ref.
	std::vector<ref<BaseObject>> list = {obj, none};
	EXPECT_EQ(many->toText(&list), "\nsys-id=7\nsys-name=x\nNULL\n");
	std::vector<ref<BaseObject>> empty;
	EXPECT_EQ(many->toText(&empty), "\n");

	// A dump cannot be read back: even "NULL", which this convertor writes itself, is no valid
	// text.
	EXPECT_FALSE(one->isValid("NULL"));
	EXPECT_EQ(one->describe(), "convertor");
	EXPECT_EQ(many->describe(), "convertor");
	EXPECT_TRUE(one->isSet(&none));
	// Ordered by text: "\n..." sorts before "NULL".
	EXPECT_TRUE(one->less(&obj, &none));
	EXPECT_FALSE(one->less(&none, &obj));
}

TEST_F(ObjectDumpTest, AnObjectHoldingItselfEnds)
{
	ref<Sample> s(new Sample);
	s->id = 1;
	// The object now holds a reference to itself, so its count cannot fall to zero until inner is
	// reset at the end.
	s->inner = s.get();
	std::string text = dumpObject(s.get());
	// The test asks for the mark where the dump stops, not for a certain depth. Without a stop the
	// call above would recurse without end.
	EXPECT_NE(text.find("..."), std::string::npos);
	s->inner.reset();  // break the cycle
}

}  // namespace
