// The list convertor over each adapter: text forms, separators, first-only
// lists, invalid elements, empty lists and order. The element convertors here
// are small stand-ins, so that a fault shows in the list logic alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/convert/factories.h"
#include "base/convert/list_convertor.h"
#include "base/object/values.h"

namespace {

// Decimal u32, as strict as a list test needs: digits only, "" reads as 0.
struct Decimal : IConvertor {
	std::string toText(const void* v) const override { return std::to_string(*static_cast<const uint32_t*>(v)); }
	void fromText(void* v, const std::string& t) const override
	{
		*static_cast<uint32_t*>(v) = uint32_t(std::strtoul(t.c_str(), nullptr, 10));
	}
	// An empty text has no wrong character and so passes; strtoul then turns it into 0.
	bool isValid(const std::string& t) const override { return t.find_first_not_of("0123456789") == std::string::npos; }
	std::string describe() const override { return "decimal"; }
	bool less(const void* a, const void* b) const override
	{
		return *static_cast<const uint32_t*>(a) < *static_cast<const uint32_t*>(b);
	}
};

struct Decimal64 : IConvertor {
	std::string toText(const void* v) const override { return std::to_string(*static_cast<const uint64_t*>(v)); }
	void fromText(void* v, const std::string& t) const override
	{
		*static_cast<uint64_t*>(v) = std::strtoull(t.c_str(), nullptr, 10);
	}
	bool isValid(const std::string& t) const override
	{
		// Unlike Decimal this refuses "", which lets a test see that the list asks its element
		// about the one empty piece.
		return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
	}
	std::string describe() const override { return "decimal64"; }
	bool less(const void* a, const void* b) const override
	{
		return *static_cast<const uint64_t*>(a) < *static_cast<const uint64_t*>(b);
	}
};

// Texts; "!" marks an invalid one.
struct Text : IConvertor {
	std::string toText(const void* v) const override { return *static_cast<const std::string*>(v); }
	void fromText(void* v, const std::string& t) const override { *static_cast<std::string*>(v) = t; }
	bool isValid(const std::string& t) const override { return t.find('!') == std::string::npos; }
	std::string describe() const override { return "text"; }
	bool less(const void* a, const void* b) const override
	{
		return *static_cast<const std::string*>(a) < *static_cast<const std::string*>(b);
	}
};

// "<first>-<second>" in decimal.
struct Pair : IConvertor {
	std::string toText(const void* v) const override
	{
		auto& r = *static_cast<const IpRange*>(v);
		return std::to_string(r.first) + "-" + std::to_string(r.second);
	}
	void fromText(void* v, const std::string& t) const override
	{
		auto& r = *static_cast<IpRange*>(v);
		char* end;
		r.first = uint32_t(std::strtoul(t.c_str(), &end, 10));
		// strtoul leaves end at the first character it did not read. "7-9" stops at the dash and
		// gives {7, 9}; "4" stops at the end of the text and gives {4, 4}.
		r.second = *end == '-' ? uint32_t(std::strtoul(end + 1, nullptr, 10)) : r.first;
	}
	// Stricter than fromText: "4" can be read but is not valid, so a test can tell the two calls
	// apart.
	bool isValid(const std::string& t) const override { return t.find('-') != std::string::npos; }
	std::string describe() const override { return "pair"; }
	bool less(const void*, const void*) const override { return false; }
};

// Twelve hex digits into six bytes, "" into six zero bytes.
struct Hex6 : IConvertor {
	std::string toText(const void* v) const override
	{
		static const char digits[] = "0123456789abcdef";
		std::string out;
		// The bytes are taken as unsigned so that c >> 4 stays within 0 to 15. A negative char,
		// such as 0xaa where char is signed, would index before the digits.
		for (unsigned char c : *static_cast<const Bytes*>(v))
			out += {digits[c >> 4], digits[c & 15]};
		return out;
	}
	void fromText(void* v, const std::string& t) const override
	{
		Bytes b(6, '\0');
		// Two digits make one byte: the pair at i = 10 fills b[5], and i < 12 keeps the index
		// inside the six bytes. An odd last digit is dropped, and bytes without digits stay zero.
		for (size_t i = 0; i + 1 < t.size() && i < 12; i += 2)
			b[i / 2] = char(std::strtoul(t.substr(i, 2).c_str(), nullptr, 16));
		*static_cast<Bytes*>(v) = b;
	}
	bool isValid(const std::string& t) const override
	{
		return t.empty() || (t.size() == 12 && t.find_first_not_of("0123456789abcdef") == std::string::npos);
	}
	std::string describe() const override { return "hex6"; }
	bool less(const void*, const void*) const override { return false; }
};

// Names the last two arguments of newListConvertor, so that the case tables below can carry them
// as one value.
struct Options {
	bool column = false;
	bool firstOnly = false;
};
constexpr Options kComma{false, false};
constexpr Options kColumn{true, false};
constexpr Options kFirst{false, true};
constexpr Options kFirstColumn{true, true};

// Nothing here frees the adapter or the element: the list convertor takes a reference to each and
// lets go of it when it is destroyed.
ref<IConvertor> numbers(Options o) { return newListConvertor(newU32ListAdapter(), new Decimal, o.column, o.firstOnly); }
ref<IConvertor> texts(Options o) { return newListConvertor(newStringListAdapter(), new Text, o.column, o.firstOnly); }

using U32s = std::vector<uint32_t>;
using Strings = std::vector<std::string>;

TEST(ListConvertor, NumbersToText)
{
	struct Case {
		Options options;
		U32s list;
		const char* text;
	} cases[] = {
		{kComma, {}, ""},
		{kComma, {7}, "7"},
		{kComma, {1, 2, 3}, "1, 2, 3"},
		{kColumn, {1, 2, 3}, "1\r\n2\r\n3"},
		{kFirst, {1, 2, 3}, "1"},
		{kFirst, {}, ""},
		{kFirstColumn, {4, 5}, "4"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(numbers(c.options)->toText(&c.list), c.text) << c.text;
}

// Empty element texts add nothing and get no separator after them; a
// non-empty one is followed by a separator even when the next text is empty.
TEST(ListConvertor, EmptyElementTexts)
{
	// For {"a", "", "b"} the separator is written after "a", the empty text adds nothing, and "b"
	// follows: "a, b". For {"a", ""} that same separator is left at the end. In the last case the
	// CR LF belongs to the element's own text and is kept.
	struct Case {
		Options options;
		Strings list;
		const char* text;
	} cases[] = {
		{kComma, {"a", "", "b"}, "a, b"},
		{kComma, {"", "", "a"}, "a"},
		{kComma, {"a", ""}, "a, "},
		{kComma, {"", ""}, ""},
		{kColumn, {"a", "", "b", ""}, "a\r\nb\r\n"},
		{kFirst, {"", "b", "c"}, "b"},
		{kFirst, {"", ""}, ""},
		{kFirstColumn, {"", "x\r\ny", "z"}, "x\r\ny"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(texts(c.options)->toText(&c.list), c.text) << c.text;
}

TEST(ListConvertor, NumbersFromText)
{
	struct Case {
		Options options;
		const char* text;
		bool valid;
		U32s read;  // what fromText stores, valid or not
	} cases[] = {
		{kComma, "1, 2", true, {1, 2}},
		{kComma, "1,2", false, {1}},  // one piece "1,2"; the stand-in reads its leading 1
		{kComma, "", true, {0}},      // one empty piece
		{kComma, "1, ", true, {1, 0}},
		{kComma, ", 5", true, {0, 5}},
		{kComma, "1, x, 3", false, {1, 0, 3}},
		{kComma, "1\r\n2", false, {1}},
		{kComma, "1,  2", false, {1, 2}},  // no trimming: the piece " 2" is refused
		{kColumn, "1\r\n2\r\n3", true, {1, 2, 3}},
		{kColumn, "1, 2", false, {1}},
		{kColumn, "1\r\n", true, {1, 0}},
		{kColumn, "1\n2", false, {1}},
		{kFirst, "5", true, {5}},
		{kFirst, "5, 6", false, {5}},
		{kFirst, "", true, {0}},
		{kFirstColumn, "5\r\n6", false, {5}},
		{kFirstColumn, "5, 6", false, {5}},
	};
	for (const Case& c : cases) {
		ref<IConvertor> conv = numbers(c.options);
		EXPECT_EQ(conv->isValid(c.text), c.valid) << c.text;
		U32s list{99, 98};  // fromText replaces what was there
		conv->fromText(&list, c.text);
		EXPECT_EQ(list, c.read) << c.text;
	}
}

TEST(ListConvertor, TextsRoundTrip)
{
	ref<IConvertor> conv = texts(kComma);
	// Lists survive the round trip as long as no element contains the separator: "d,e" comes back
	// whole, but an element "d, e" would come back as two. A CR LF inside an element does no harm
	// to a comma list.
	const Strings lists[] = {{"a"}, {"a", "b c", "d,e"}, {"x\r\ny"}};
	for (const Strings& l : lists) {
		std::string text = conv->toText(&l);
		ASSERT_TRUE(conv->isValid(text)) << text;
		Strings back;
		conv->fromText(&back, text);
		EXPECT_EQ(back, l) << text;
	}
	EXPECT_FALSE(conv->isValid("ok, bad!"));
	Strings one;
	conv->fromText(&one, "");
	// The empty text reads as one empty string. An empty list and a list of one empty string are
	// both written as "", so the text cannot tell them apart.
	EXPECT_EQ(one, Strings{""});
}

TEST(ListConvertor, Order)
{
	// The first differing element decides, whatever the lengths: {2} is not less than {1, 5}, and
	// {3, 1} is less than {3, 2, 0}. Length counts only when one list begins with the whole of the
	// other, as {1, 2} does against {1, 2, 0}.
	struct Case {
		U32s a, b;
		bool aLess, bLess;
	} cases[] = {
		{{1, 2}, {1, 2, 0}, true, false},
		{{2}, {1, 5}, false, true},
		{{1, 2}, {1, 2}, false, false},
		{{}, {0}, true, false},
		{{}, {}, false, false},
		{{3, 1}, {3, 2, 0}, true, false},
	};
	ref<IConvertor> conv = numbers(kComma);
	for (const Case& c : cases) {
		EXPECT_EQ(conv->less(&c.a, &c.b), c.aLess) << conv->toText(&c.a) << " < " << conv->toText(&c.b);
		// The reverse is asked as well, because equal lists must answer false both ways for the
		// order to be usable in sorting.
		EXPECT_EQ(conv->less(&c.b, &c.a), c.bLess) << conv->toText(&c.b) << " < " << conv->toText(&c.a);
	}
}

TEST(ListConvertor, SetAndUnset)
{
	ref<IConvertor> conv = numbers(kComma);
	U32s empty, one{0};
	// Whether a list is set depends on its having elements, not on their values: {0} is set
	// although its number is zero.
	EXPECT_FALSE(conv->isSet(&empty));
	EXPECT_TRUE(conv->isSet(&one));
	conv->unset(&one);  // a list keeps its elements
	EXPECT_EQ(one, U32s{0});
}

TEST(ListConvertor, DescribesAndSignalsAsItsElement)
{
	struct Signalled : Decimal {
		ref<ChangeSignal> signal{new ChangeSignal};
		std::string describe() const override { return "decimal number in range [1;9]"; }
		ChangeSignal* choices() const override { return signal.get(); }
	};
	// The bare pointer is good for as long as conv lives, since conv holds the reference that
	// keeps the element alive.
	auto* element = new Signalled;
	ref<IConvertor> conv = newListConvertor(newU32ListAdapter(), element, false, false);
	EXPECT_EQ(conv->describe(), "decimal number in range [1;9]");
	EXPECT_EQ(conv->choices(), element->signal.get());
	// Decimal brings no signal of its own, so the list hands on the shared inert one; the
	// comparison is by address.
	EXPECT_EQ(numbers(kComma)->choices(), ChangeSignal::inert());
}

TEST(ListConvertor, HoldsItsAdapterAndElement)
{
	// Both are held here as well, so that their counts can still be read once the convertor is
	// gone. Each 2 below is this test's reference plus the convertor's.
	ref<ListAdapter> adapter(newU32ListAdapter());
	ref<IConvertor> element(new Decimal);
	ref<IConvertor> conv = newListConvertor(adapter.get(), element.get(), false, false);
	EXPECT_EQ(adapter->refCount(), 2u);
	EXPECT_EQ(element->refCount(), 2u);
	conv.reset();
	EXPECT_EQ(adapter->refCount(), 1u);
	EXPECT_EQ(element->refCount(), 1u);
}

TEST(ListConvertor, Number64List)
{
	ref<IConvertor> conv = newListConvertor(newNumber64ListAdapter(), new Decimal64, false, false);
	std::vector<uint64_t> list{1, 0xffffffffffffffffull};
	EXPECT_EQ(conv->toText(&list), "1, 18446744073709551615");
	std::vector<uint64_t> back;
	// 4294967296 is 2^32, the first value that a 32-bit element would turn into 0.
	ASSERT_TRUE(conv->isValid("5, 4294967296"));
	conv->fromText(&back, "5, 4294967296");
	EXPECT_EQ(back, (std::vector<uint64_t>{5, 4294967296ull}));
	EXPECT_FALSE(conv->isValid(""));  // the element refuses the one empty piece
}

TEST(ListConvertor, RangeList)
{
	ref<IConvertor> conv = newListConvertor(newRangeListAdapter(), new Pair, true, false);
	std::vector<IpRange> list{{1, 2}, {3, 3}};
	EXPECT_EQ(conv->toText(&list), "1-2\r\n3-3");
	std::vector<IpRange> back;
	conv->fromText(&back, "7-9\r\n4-5");
	EXPECT_EQ(back, (std::vector<IpRange>{{7, 9}, {4, 5}}));
	// The piece "4" has no dash, so the element refuses it and with it the whole list.
	EXPECT_FALSE(conv->isValid("7-9\r\n4"));
}

TEST(ListConvertor, MacListOfSixByteRecords)
{
	ref<IConvertor> conv = newListConvertor(newMacListAdapter(), new Hex6, false, false);
	// The length is given because the first byte is zero, which would end a plain C string at
	// once.
	Bytes macs("\x00\x11\x22\x33\x44\x55\xaa\xbb\xcc\xdd\xee\xff", 12);
	EXPECT_EQ(conv->toText(&macs), "001122334455, aabbccddeeff");
	// A trailing partial record is no element.
	Bytes ragged = macs + "\x01\x02";
	// 14 bytes make 14 / 6 = 2 whole records, with 2 bytes left over.
	EXPECT_EQ(conv->toText(&ragged), "001122334455, aabbccddeeff");
	// These four bytes must be gone after fromText; left in front, they would shift the record
	// boundaries.
	Bytes back("junk");
	ASSERT_TRUE(conv->isValid("aabbccddeeff, 001122334455"));
	conv->fromText(&back, "aabbccddeeff, 001122334455");
	// The records were read in the opposite order, so the expected bytes are the second half of
	// macs followed by the first.
	EXPECT_EQ(back, macs.substr(6) + macs.substr(0, 6));
	conv->fromText(&back, "");
	EXPECT_EQ(back, Bytes(6, '\0'));
	Bytes none;
	EXPECT_EQ(conv->toText(&none), "");
	EXPECT_FALSE(conv->isSet(&none));
	// Six zero bytes are still one record, so the list counts as set.
	EXPECT_TRUE(conv->isSet(&back));
}

// The adapters alone: fresh elements are zeroed, reads past the end leave the
// element as it was, append copies.
TEST(ListAdapters, ElementAccess)
{
	{
		ref<ListAdapter> a(newU32ListAdapter());
		U32s list{5, 6};
		// The element's type is known to the adapter alone. Whoever asks for one must give it back
		// through freeElement of the same adapter, as each block here does.
		void* e = a->newElement();
		EXPECT_EQ(*static_cast<uint32_t*>(e), 0u);
		a->elementAt(&list, 1, e);
		EXPECT_EQ(*static_cast<uint32_t*>(e), 6u);
		// Index 2 equals the size and is already past the end, so e keeps the 6 from the call
		// before.
		a->elementAt(&list, 2, e);
		EXPECT_EQ(*static_cast<uint32_t*>(e), 6u);
		a->append(&list, e);
		EXPECT_EQ(list, (U32s{5, 6, 6}));
		EXPECT_EQ(a->size(&list), 3u);
		a->clear(&list);
		EXPECT_EQ(a->size(&list), 0u);
		a->freeElement(e);
	}
	{
		ref<ListAdapter> a(newRangeListAdapter());
		void* e = a->newElement();
		EXPECT_EQ(*static_cast<IpRange*>(e), IpRange{});
		a->freeElement(e);
	}
	{
		ref<ListAdapter> a(newStringListAdapter());
		Strings list{"x"};
		void* e = a->newElement();
		EXPECT_EQ(*static_cast<std::string*>(e), "");
		a->elementAt(&list, 0, e);
		a->append(&list, e);
		EXPECT_EQ(list, (Strings{"x", "x"}));
		a->freeElement(e);
	}
	{
		ref<ListAdapter> a(newMacListAdapter());
		Bytes list(13, 'm');
		// 13 bytes hold two records of six, and the last byte belongs to none.
		EXPECT_EQ(a->size(&list), 2u);
		void* e = a->newElement();
		EXPECT_EQ(*static_cast<Bytes*>(e), Bytes(6, '\0'));
		a->elementAt(&list, 2, e);  // the partial record is past the end
		EXPECT_EQ(*static_cast<Bytes*>(e), Bytes(6, '\0'));
		*static_cast<Bytes*>(e) = "abc";  // whatever the element holds is appended
		a->append(&list, e);
		// 13 + 3 = 16: append adds the bytes at the very end, after the partial record, without
		// cutting or padding to a record boundary.
		EXPECT_EQ(list.size(), 16u);
		a->freeElement(e);
	}
}

}  // namespace
