// The JSON text written straight from the flattened form: for every message
// the very text the message's own writer gives, the lines of a get-all page
// one object each, and a malformed frame refused as parse refuses it.
#include <gtest/gtest.h>

#include "platform/courier/flat_json.h"
#include "platform/courier/keys.h"
#include "platform/courier/message_json.h"
#include "platform/courier/reply_table.h"
#include "tests/support/addresses.h"

namespace {

using zt::Be32;
using zt::FlatView;
using zt::message;
using zt::ParseError;
using zt::Raw;
using namespace std::string_literals;

using wardex::test::ip4;
using wardex::test::ip6;

// The C++ type of the value picks the kind that is written: 9 as uint64_t comes out as u64, while
// 0u comes out as u32. Callers therefore spell the type out, with a cast or a literal suffix.
template <class T>
message one(uint32_t key, T value)
{
	message m;
	m.insert(key, std::move(value));
	return m;
}

// The element type alone fixes the kind, so an empty vector still has one: no uint32_t values give
// "u32[]": [] and no strings give "str[]": [].
template <class T>
message array(uint32_t key, std::vector<T> values)
{
	message m;
	m.insert_vector(key, std::move(values));
	return m;
}

// Mixes numbers, text, an address, a string array and a nested message in one object. The lone
// byte 0xff in the array is not UTF-8, so one object needs both the plain and the hex form of a
// string.
message numberedDevice(uint32_t id, const std::string& name)
{
	message m;
	m.insert(zt::OBJ_ID, id);
	m.insert(zt::OBJ_NAME, name);
	m.insert(0x100002, ip4("192.0.2.7"));
	m.insert_vector(0x100003, std::vector<std::string>{name + ".example.net", "\xff"s});
	m.insert(0x100004, one(1, true));
	return m;
}

// The depth counts the outermost message too: nested(1) has no child and nested(3) has two levels
// below it. So nested(kMaxDepth) is the deepest message still accepted, and one more is refused as
// TooDeep.
message nested(int depth)
{
	message m = one(1, uint32_t(depth));
	if (depth > 1)
		m.insert(2, nested(depth - 1));
	return m;
}

struct NamedMessage {
	const char* name;
	message m;
};

// Strings with a NUL inside need the s suffix: a plain literal turned into a std::string would end
// at the first NUL, and the bytes after it would go untested.
std::vector<NamedMessage> namedMessages()
{
	return {
		{"empty", message()},
		{"keys of every width",
			[] {
				// These keys take one, two, five, seven and eight hex digits, and 0x9 and 0xa lie
				// on either side of the step from digits to letters.
				message m;
				for (uint32_t key : {0u, 0x9u, 0xau, 0xf0u, 0x10203u, 0x1000000u, 0xabcdef09u, 0xfffffffeu})
					m.insert(key, key);
				return m;
			}()},
		{"u32 extremes", array(1, std::vector<uint32_t>{0, 1, 4294967295u})},
		{"u32 alone", one(0xffffffff, uint32_t(4294967295u))},
		{"u64 big", one(2, uint64_t(18446744073709551615ull))},
		{"u64 array", array(2, std::vector<uint64_t>{0, 9007199254740993ull, 18446744073709551615ull})},
		{"bools",
			[] {
				message m = one(3, true);
				m.insert(4, false);
				return m;
			}()},
		{"string escapes", one(4, "q\" b\\ \n\r\t\b\f \0\x01\x1f\x7f /"s)},
		{"string non-ASCII", one(4, "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"s)},
		{"string not UTF-8", one(4, "\xc3\x28 \xed\xa0\x80 \xf4\x90\x80\x80"s)},
		{"string empty", one(4, ""s)},
		{"raw", one(5, Raw{"\x00\x0a\xff"s})},
		{"raw empty", one(5, Raw{""})},
		{"ip4", one(6, ip4("255.255.255.255"))},
		{"ip6", one(7, ip6("2001:db8::1:0:0:1"))},
		{"ip6 mapped", one(7, ip6("::ffff:192.0.2.1"))},
		{"u32 array empty", array(8, std::vector<uint32_t>{})},
		{"ip4 array", array(10, std::vector<Be32>{ip4("0.0.0.0"), ip4("127.0.0.1")})},
		{"str array mixed", array(11, std::vector<std::string>{"a", "\xff\xfe", "", "\"\n", "\xc3\xa9", "a\xff"})},
		{"string plain then not UTF-8", one(4, "abc\xff"s)},
		{"string plain then escapes", one(4, "ab\xc3\xa9\n"s)},
		{"str array empty", array(11, std::vector<std::string>{})},
		{"msg", one(12, numberedDevice(5, "r1"))},
		{"msg empty", one(12, message())},
		{"msg deepest", nested(message::kMaxDepth)},
		{"msg array",
			array(13, std::vector<message>{numberedDevice(1, "a"), message(), numberedDevice(2, "b\xc3\xa9")})},
		{"msg array empty", array(13, std::vector<message>{})},
		{"msg array nested", array(13, std::vector<message>{array(13, std::vector<message>{one(1, 1u)})})},
	};
}

TEST(FlatJson, WritesWhatTheMessageWriterWrites)
{
	for (const NamedMessage& c : namedMessages()) {
		// The text already there shows that the writer appends and leaves what its caller wrote
		// before.
		std::string out = "kept ";
		EXPECT_EQ(zt::appendJsonFromFlat(out, c.m.flatten()), ParseError::None) << c.name;
		EXPECT_EQ(out, "kept " + zt::toJson(c.m)) << c.name;
	}
}

// The text itself, written out by hand for every kind of value: both
// writers share their pieces, so comparing one with the other alone would
// not catch a piece that goes wrong for both.
struct Expected {
	const char* name;
	message m;
	std::string text;
};

// Some rows put a quote, a two-byte character or a bad byte after eight plain ones, so that a scan
// taking eight bytes at a time must still notice what follows. The character é is joined on as a
// separate piece or written in an ordinary literal, because a raw literal would keep its escapes
// as backslashes and letters.
std::vector<Expected> expectedTexts()
{
	const std::string e = "\xc3\xa9";  // é, a character of two bytes
	return {
		{"empty", message(), "{}"},
		{"u32", one(1, 0u), R"({"0x1": {"u32": 0}})"},
		{"u32 digits", array(1, std::vector<uint32_t>{7, 10, 99, 100, 4294967295u}),
			R"({"0x1": {"u32[]": [7, 10, 99, 100, 4294967295]}})"},
		{"u64", one(2, uint64_t(18446744073709551615ull)), R"({"0x2": {"u64": 18446744073709551615}})"},
		{"u64 small", one(2, uint64_t(9)), R"({"0x2": {"u64": 9}})"},
		{"bool true", one(3, true), R"({"0x3": {"bool": true}})"},
		{"bool false then more",
			[] {
				message m = one(3, false);
				m.insert(4, 1u);
				return m;
			}(),
			R"({"0x3": {"bool": false}, "0x4": {"u32": 1}})"},
		{"str", one(4, "r1"s), R"({"0x4": {"str": "r1"}})"},
		{"str empty", one(4, ""s), R"({"0x4": {"str": ""}})"},
		{"str of eight", one(4, "abcdefgh"s), R"({"0x4": {"str": "abcdefgh"}})"},
		{"str quote past eight", one(4, "abcdefghi\"k"s), R"({"0x4": {"str": "abcdefghi\"k"}})"},
		{"str escapes", one(4, "q\" b\\ \n\r\t\b\f \0\x01\x1f\x7f /"s),
			R"({"0x4": {"str": "q\" b\\ \n\r\t\b\f \u0000\u0001\u001f\u007f /"}})"},
		{"str UTF-8", one(4, "caf" + e + " \xe2\x82\xac \xf0\x9f\x98\x80"),
			"{\"0x4\": {\"str\": \"caf" + e + " \xe2\x82\xac \xf0\x9f\x98\x80\"}}"},
		{"str UTF-8 past eight", one(4, "12345678" + e), "{\"0x4\": {\"str\": \"12345678" + e + "\"}}"},
		{"str not UTF-8", one(4, "ab\xff"s), R"({"0x4": {"strhex": "6162ff"}})"},
		{"str surrogate", one(4, "\xed\xa0\x80"s), R"({"0x4": {"strhex": "eda080"}})"},
		{"str high byte past eight", one(4, "abcdefgh\x80"s), R"({"0x4": {"strhex": "616263646566676880"}})"},
		{"raw", one(5, Raw{"\x00\x0a\xff"s}), R"({"0x5": {"raw": "000aff"}})"},
		{"raw empty", one(5, Raw{""}), R"({"0x5": {"raw": ""}})"},
		{"ip4", one(6, ip4("192.0.2.10")), R"({"0x6": {"ip4": "192.0.2.10"}})"},
		{"ip6", one(7, ip6("2001:db8::1")), R"({"0x7": {"ip6": "2001:db8::1"}})"},
		{"u32 array empty", array(8, std::vector<uint32_t>{}), R"({"0x8": {"u32[]": []}})"},
		{"u64 array", array(9, std::vector<uint64_t>{0, 12345678901ull}), R"({"0x9": {"u64[]": [0, 12345678901]}})"},
		{"ip4 array", array(10, std::vector<Be32>{ip4("0.0.0.0"), ip4("127.0.0.1")}),
			R"({"0xa": {"ip4[]": ["0.0.0.0", "127.0.0.1"]}})"},
		{"str array", array(11, std::vector<std::string>{"a", "", "q\"\n", e, "a\xff"}),
			"{\"0xb\": {\"str[]\": [\"a\", \"\", \"q\\\"\\n\", \"" + e + "\", {\"strhex\": \"61ff\"}]}}"},
		{"str array empty", array(11, std::vector<std::string>{}), R"({"0xb": {"str[]": []}})"},
		{"msg", one(12, one(1, "x"s)), R"({"0xc": {"msg": {"0x1": {"str": "x"}}}})"},
		{"msg empty", one(12, message()), R"({"0xc": {"msg": {}}})"},
		{"msg array", array(13, std::vector<message>{one(1, 1u), message(), one(12, one(2, true))}),
			R"({"0xd": {"msg[]": [{"0x1": {"u32": 1}}, {}, {"0xc": {"msg": {"0x2": {"bool": true}}}}]}})"},
		{"msg array empty", array(13, std::vector<message>{}), R"({"0xd": {"msg[]": []}})"},
	};
}

TEST(FlatJson, WritesTheExpectedTextForEveryKindOfValue)
{
	for (const Expected& c : expectedTexts()) {
		std::string fromFlat;
		EXPECT_EQ(zt::appendJsonFromFlat(fromFlat, c.m.flatten()), ParseError::None) << c.name;
		EXPECT_EQ(fromFlat, c.text) << c.name;
		EXPECT_EQ(zt::toJson(c.m), c.text) << c.name;
		// As the item of a page, beside another, each a line.
		message page = array(zt::OBJ_ITEMS, std::vector<message>{c.m, c.m});
		// Kept in a named string because the view reads these bytes in place; they have to live
		// until the lines are written.
		std::string flat = page.flatten();
		FlatView view;
		// A failed open has to end the test here, since the result of find is dereferenced below
		// without a check.
		ASSERT_EQ(view.open(flat), ParseError::None) << c.name;
		zt::JsonLines lines;
		lines.append(*view.find(zt::OBJ_ITEMS));
		EXPECT_EQ(lines.text(), c.text + "\n" + c.text + "\n") << c.name;
	}
}

// The texts of keys are kept from object to object and page to page; keys
// that take each other's place there are each still written as themselves.
TEST(FlatJson, KeysThatShareAPlaceInTheKeptTextsAreEachWrittenRight)
{
	// 0x0 and 0x80 fall in one place, 0x1, 0x81 and 0x10080 in another.
	message first;
	for (uint32_t key : {0x0u, 0x1u, 0x80u, 0x81u})
		first.insert(key, true);
	message second;
	for (uint32_t key : {0x1u, 0x10080u})
		second.insert(key, 2u);
	const std::string
		firstText = R"({"0x0": {"bool": true}, "0x1": {"bool": true}, "0x80": {"bool": true}, "0x81": {"bool": true}})";
	const std::string secondText = R"({"0x1": {"u32": 2}, "0x10080": {"u32": 2}})";
	zt::JsonLines lines;
	// The lines object lives across both pages so that its kept key texts do too. Within a page,
	// 0x10080 from the second object takes the place that the repeated first object then needs for
	// 0x1. A lookup that went by place without comparing the key would write the wrong name there,
	// and the second page starts with whatever the first one left.
	for (int page = 0; page < 2; ++page) {
		std::string flat = array(zt::OBJ_ITEMS, std::vector<message>{first, second, first}).flatten();
		FlatView view;
		ASSERT_EQ(view.open(flat), ParseError::None);
		lines.clear();
		lines.append(*view.find(zt::OBJ_ITEMS));
		EXPECT_EQ(lines.text(), firstText + "\n" + secondText + "\n" + firstText + "\n") << "page " << page;
	}
}

TEST(FlatJson, KeysAreLowercaseHexWithoutLeadingZeros)
{
	// Zero is the edge case: dropping leading zeros must still leave one digit, 0x0. In 0x10203
	// the zeros inside the number have to stay.
	message m;
	for (uint32_t key : {0u, 0xau, 0xf0u, 0x10203u, 0xabcdef09u, 0xffffffffu})
		m.insert(key, true);
	std::string out;
	ASSERT_EQ(zt::appendJsonFromFlat(out, m.flatten()), ParseError::None);
	EXPECT_EQ(out,
		R"({"0x0": {"bool": true}, "0xa": {"bool": true}, "0xf0": {"bool": true}, )"
		R"("0x10203": {"bool": true}, "0xabcdef09": {"bool": true}, "0xffffffff": {"bool": true}})");
}

TEST(FlatJson, StringsAreTextWhenValidElseHex)
{
	// The first three bytes are plain text and only the fourth is bad, yet the whole string must
	// turn into hex, 616263ff, with no trace of a "str" begun for abc.
	message m = one(1, "abc\xff"s);
	m.insert(2, "ab\xc3\xa9\n\x01"s);
	// In an array the choice is made for each element: only the third becomes an object with
	// strhex, and its neighbours stay ordinary strings.
	m.insert_vector(3, std::vector<std::string>{"x", "\xc3\xa9", "a\xff", "q\""});
	std::string out;
	ASSERT_EQ(zt::appendJsonFromFlat(out, m.flatten()), ParseError::None);
	EXPECT_EQ(out,
		R"({"0x1": {"strhex": "616263ff"}, "0x2": {"str": "ab)"
		"\xc3\xa9"
		R"(\n\u0001"}, "0x3": {"str[]": ["x", ")"
		"\xc3\xa9"
		R"(", {"strhex": "61ff"}, "q\""]}})");
}

TEST(FlatJson, WritesEachItemOfAPageAsALine)
{
	for (const NamedMessage& c : namedMessages()) {
		// An item sits one level down: the deepest one it may be is one less.
		message deepest = std::string(c.name) == "msg deepest" ? nested(message::kMaxDepth - 1) : c.m;
		// A different object stands between two equal ones, so anything carried over from one item
		// to the next would show in the text.
		std::vector<message> items{deepest, numberedDevice(7, "x"), deepest};
		message page = array(zt::OBJ_ITEMS, items);
		// A further field beside the items, as a page may have; it must not appear in the lines.
		page.insert(zt::OBJ_CONTINUE, 8u);
		std::string flat = page.flatten();
		FlatView view;
		ASSERT_EQ(view.open(flat), ParseError::None) << c.name;
		// Written twice, cleared between: the room kept holds nothing of before.
		zt::JsonLines lines;
		lines.append(*view.find(zt::OBJ_ITEMS));
		lines.clear();
		lines.append(*view.find(zt::OBJ_ITEMS));
		std::string want;
		for (const message& item : items)
			want += zt::toJson(item) + "\n";
		EXPECT_EQ(lines.text(), want) << c.name;
	}
	// A page without items gives no text at all, not even a line break.
	FlatView empty;
	std::string flat = array(zt::OBJ_ITEMS, std::vector<message>{}).flatten();
	ASSERT_EQ(empty.open(flat), ParseError::None);
	zt::JsonLines lines;
	lines.append(*empty.find(zt::OBJ_ITEMS));
	EXPECT_EQ(lines.text(), "");
}

TEST(FlatJson, RefusesAMalformedFrameAsParseDoes)
{
	// Two items make the frame long enough that cutting it in half ends inside the list.
	std::string good = array(zt::OBJ_ITEMS, std::vector<message>{numberedDevice(1, "a"), numberedDevice(2, "b")})
						   .flatten();
	std::string badBool = one(3, true).flatten();
	// The value of the only field comes last in the frame, so the final byte is the bool itself,
	// and 2 is neither false nor true.
	badBool.back() = 2;
	std::string badKind = one(1, 1u).flatten();
	// The kind follows one byte of version, four of field count and four of key, which puts it at
	// index 9.
	badKind[1 + 4 + 4] = 14;
	std::string tooDeep = nested(message::kMaxDepth + 1).flatten();
	struct Bad {
		const char* name;
		std::string flat;
		ParseError want;
	};
	// The last row is written byte by byte: version 1, a count of 2 in little-endian order, then
	// key 2 before key 1, each a bool. Keys must rise strictly, so a key smaller than the one
	// before is reported as DuplicateKey, just like a repeated one.
	const std::vector<Bad> bad{
		{"nothing", "", ParseError::Truncated},
		{"other version", "\x02" + good.substr(1), ParseError::BadVersion},
		{"cut short", good.substr(0, good.size() - 1), ParseError::Truncated},
		{"cut inside an item", good.substr(0, good.size() / 2), ParseError::Truncated},
		{"bytes after", good + "x", ParseError::TrailingBytes},
		{"bool of 2", badBool, ParseError::BadValue},
		{"unknown kind", badKind, ParseError::BadKind},
		{"nested too deep", tooDeep, ParseError::TooDeep},
		{"keys out of order",
			"\x01\x02\0\0\0"
			"\x02\0\0\0\x03\x01"
			"\x01\0\0\0\x03\x01"s,
			ParseError::DuplicateKey},
	};
	for (const Bad& b : bad) {
		message parsed;
		ASSERT_EQ(parsed.parse(b.flat), b.want) << b.name;
		// A refusal must leave the caller's text as it was, even when the fault comes at the very
		// end of the frame, as with the bytes after it or the bool of 2. Text already written for
		// earlier fields may not remain.
		std::string out = "kept";
		EXPECT_EQ(zt::appendJsonFromFlat(out, b.flat), b.want) << b.name;
		EXPECT_EQ(out, "kept") << b.name;
	}
}

// The client takes a reply it reads in place by the same rules as a built one.
TEST(FlatJson, AReplyReadInPlaceIsTakenAsABuiltOneIs)
{
	message reply;
	reply.insert(zt::SYS_IS_REPLY, true);
	reply.insert(zt::SYS_REQID, 7u);
	reply.insert_vector(zt::SYS_TO, zt::Path{0x10001});
	reply.insert_vector(zt::SYS_SOURCE, zt::Path{103, 15});
	reply.insert(zt::SYS_PERMISSIONS, 0xffffffffu);
	// Both helpers change a copy, so each variant differs from the good reply in one field and the
	// variants do not build on each other.
	auto without = [&](uint32_t key) {
		message m = reply;
		m.remove(key);
		return m;
	};
	auto with = [&](uint32_t key, auto value) {
		message m = reply;
		m.insert(key, value);
		return m;
	};
	// After the intact reply, each entry drops a field, gives it another kind, such as 1u in place
	// of a bool or a string in place of a path, or changes the request id from 7 to 8.
	const std::vector<message> replies{reply, without(zt::SYS_IS_REPLY), with(zt::SYS_IS_REPLY, 1u),
		with(zt::SYS_REQID, 8u), without(zt::SYS_TO), with(zt::SYS_TO, std::string("x")), with(zt::SYS_SOURCE, 103u),
		without(zt::SYS_SOURCE), without(zt::SYS_PERMISSIONS), with(zt::SYS_PERMISSIONS, std::string("all"))};
	for (size_t i = 0; i < replies.size(); ++i) {
		std::string flat = replies[i].flatten();
		FlatView view;
		ASSERT_EQ(view.open(flat), ParseError::None);
		// Peer 103 is the first element of the reply's source and 104 is not; 0x10001 is the path
		// in SYS_TO and 0x10002 is not. Each reply is thus tried with matching and differing
		// values of both, four pairs in all. The check is that the two forms of answers agree,
		// whichever verdict they give.
		for (uint32_t peer : {103u, 104u})
			for (const zt::Path& asker : {zt::Path{0x10001}, zt::Path{0x10002}})
				EXPECT_EQ(zt::answers(view, 7, peer, asker), zt::answers(replies[i], 7, peer, asker))
					<< "reply " << i << " peer " << peer;
	}
}

}  // namespace
