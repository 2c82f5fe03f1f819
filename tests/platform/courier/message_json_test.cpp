// The JSON text form: exact output, round trips of every kind, the reader's
// leniencies (decimal keys, whitespace, escapes) and its error texts.
#include <gtest/gtest.h>

#include "platform/courier/keys.h"
#include "platform/courier/message_json.h"
#include "tests/platform/courier/single_field_message.h"
#include "tests/support/addresses.h"

namespace {

using zt::Addr6;
using zt::Be32;
using zt::FieldKind;
using zt::message;
using zt::Raw;
using namespace std::string_literals;

using wardex::test::ip4;
using wardex::test::ip6;
using wardex::test::u32At;

// A failed read is recorded with EXPECT_TRUE, which does not stop the test, so m is returned
// either way. The caller's own comparison still runs, and the log shows the input text and the
// reader's error beside it.
message fromJsonOk(std::string_view text)
{
	message m;
	std::string error;
	EXPECT_TRUE(zt::fromJson(text, m, &error)) << text << ": " << error;
	return m;
}

// Keys 1 to 13 hold one field of each kind. Keys 14 and 15 add a string that cannot be written as
// text and the other bool value. WritesOneLineInKeyOrder spells out the JSON of every field here,
// so a change to a value or key must be made in both places.
message everyKindAtItsLimits()
{
	message m;
	m.insert(1, uint32_t(4294967295u));
	m.insert(2, uint64_t(18446744073709551615ull));
	m.insert(3, true);
	// The s suffix passes the literal's full length to std::string. Without it the string would
	// end at the embedded \0, and the control characters and the two-byte character after it would
	// go untested.
	m.insert(4, "r1 \"q\" \\ \n\t\0\x1f\x7f \xc3\xa9"s);
	m.insert(5, Raw{"\x0a\xff"});
	m.insert(6, ip4("10.0.0.1"));
	m.insert(7, ip6("::1"));
	m.insert_vector(8, std::vector<uint32_t>{1, 2});
	// 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. A writer or
	// reader that went through double would turn it into 9007199254740992.
	m.insert_vector(9, std::vector<uint64_t>{0, 9007199254740993ull});
	m.insert_vector(10, std::vector<Be32>{ip4("127.0.0.1"), ip4("255.255.255.255")});
	// The middle element is not UTF-8, so one array has to mix plain JSON strings with a strhex
	// object. The last element shows that an empty string keeps its place.
	m.insert_vector(11, std::vector<std::string>{"a", "\xff\xfe", ""});
	m.insert(12, u32At(zt::OBJ_ID, 5));
	m.insert_vector(13, std::vector<message>{u32At(1, 1), message()});
	// The byte c3 announces a two-byte character, but 28 is no continuation byte. The writer
	// therefore has to fall back from str to strhex, giving "c328".
	m.insert(14, std::string("\xc3\x28"));  // not UTF-8
	m.insert(15, false);
	return m;
}

TEST(MessageJson, WritesOneLineInKeyOrder)
{
	EXPECT_EQ(zt::toJson(message()), "{}");
	EXPECT_EQ(zt::toJson(everyKindAtItsLimits()),
		R"({"0x1": {"u32": 4294967295}, )"
		R"("0x2": {"u64": 18446744073709551615}, )"
		R"("0x3": {"bool": true}, )"
		R"("0x4": {"str": "r1 \"q\" \\ \n\t\u0000\u001f\u007f )"
		"\xc3\xa9"
		R"("}, )"
		R"("0x5": {"raw": "0aff"}, )"
		R"("0x6": {"ip4": "10.0.0.1"}, )"
		R"("0x7": {"ip6": "::1"}, )"
		R"("0x8": {"u32[]": [1, 2]}, )"
		R"("0x9": {"u64[]": [0, 9007199254740993]}, )"
		R"("0xa": {"ip4[]": ["127.0.0.1", "255.255.255.255"]}, )"
		R"("0xb": {"str[]": ["a", {"strhex": "fffe"}, ""]}, )"
		R"("0xc": {"msg": {"0xfe0001": {"u32": 5}}}, )"
		R"("0xd": {"msg[]": [{"0x1": {"u32": 1}}, {}]}, )"
		R"("0xe": {"strhex": "c328"}, )"
		R"("0xf": {"bool": false}})");
}

TEST(MessageJson, EveryKindRoundTrips)
{
	// The innermost message counts as level one and the loop wraps it kMaxDepth - 1 times, so deep
	// sits exactly on the limit. With a limit of 32 that makes 31 wraps. One more level is what
	// ReaderExplainsBadInput expects to be refused.
	message deep = u32At(1, 1);
	for (int i = 1; i < message::kMaxDepth; ++i) {
		message outer;
		outer.insert(1, deep);
		deep = std::move(outer);
	}
	// Empty values carry no content that could hint at their kind: an empty string and an empty
	// Raw both have "" as their value, and every empty array has []. Only the type name beside the
	// value can bring the right kind back.
	message empties;
	empties.insert(1, std::string());
	empties.insert(2, Raw{});
	empties.insert_vector(3, std::vector<uint32_t>{});
	empties.insert_vector(4, std::vector<uint64_t>{});
	empties.insert_vector(5, std::vector<Be32>{});
	empties.insert_vector(6, std::vector<std::string>{});
	empties.insert_vector(7, std::vector<message>{});
	empties.insert(8, message());
	message keys;
	keys.insert(0, uint32_t(0));
	// Together with key 0 this covers both ends of the 32-bit key range.
	keys.insert(0xffffffff, uint32_t(0));

	for (const message& m : {everyKindAtItsLimits(), deep, empties, keys}) {
		std::string text = zt::toJson(m);
		message back = fromJsonOk(text);
		EXPECT_EQ(back, m) << text;
		// Writing the message again must give the same text, so the JSON form is stable as well as
		// lossless.
		EXPECT_EQ(zt::toJson(back), text);
	}
	// Kinds that share a JSON form with another must still come back as themselves.
	message back = fromJsonOk(zt::toJson(empties));
	// The kinds are asked for by name so that this check does not depend on how operator== treats
	// two empty fields of different kinds.
	EXPECT_EQ(back.kind(1), FieldKind::String);
	EXPECT_EQ(back.kind(2), FieldKind::Raw);
	EXPECT_EQ(back.kind(5), FieldKind::Be32Array);
}

TEST(MessageJson, Ip6IsWrittenInCanonicalForm)
{
	// Case, leading zeros and the choice of the shortened run are all fixed, so one address has
	// one text. For example, 2001:0:0:1:0:0:0:1 has a run of two zero groups and a run of three;
	// the three become :: and the two stay written out, which gives 2001:0:0:1::1.
	struct Case {
		const char* in;
		const char* out;
	} cases[] = {
		{"::1", "::1"},
		{"::", "::"},
		{"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
		{"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // the first of equal runs
		{"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // a single zero group stays
		{"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},           // the longest run
		{"FE80::A", "fe80::a"},
	};
	for (const Case& c : cases) {
		message m;
		m.insert(1, ip6(c.in));
		// The std::string around the first literal is needed, since two character pointers cannot
		// be joined with +.
		EXPECT_EQ(zt::toJson(m), std::string(R"({"0x1": {"ip6": ")") + c.out + "\"}}") << c.in;
	}
}

TEST(MessageJson, ReaderAcceptsDecimalKeysWhitespaceAndEscapes)
{
	// Each text is compared as a parsed message and not as text, so different spellings can share
	// one expected value. The first four cases all name key 0xfe0010, which is 16646160 in
	// decimal.
	struct Case {
		const char* name;
		std::string text;
		message want;
	};
	message name;
	name.insert(zt::OBJ_NAME, std::string("r1"));
	message emoji;
	// f0 9f 98 80 is U+1F600, which the JSON text spells as the surrogate pair d83d de00: 0x10000
	// + (0x3d << 10) + 0x200 = 0x1f600. The reader has to join the halves before it encodes them.
	emoji.insert(1, std::string("\xf0\x9f\x98\x80 \xc3\xa9 /\b\f\r"));
	message nul;
	// The length is given because the constructor from a bare pointer would stop at the NUL and
	// leave just "a".
	nul.insert(1, std::string("a\0b", 3));
	message hexString;
	hexString.insert(1, std::string("hi"));
	hexString.insert_vector(2, std::vector<std::string>{"\xff", "ok"});

	Case cases[] = {
		{"hex key", R"({"0xfe0010": {"str": "r1"}})", name},
		{"upper-case hex key", R"({"0XFE0010": {"str": "r1"}})", name},
		{"leading zeros in hex key", R"({"0x00fe0010": {"str": "r1"}})", name},
		{"decimal key", R"({"16646160": {"str": "r1"}})", name},
		{"largest key", R"({"4294967295": {"u32": 1}})", u32At(0xffffffff, 1)},
		{"whitespace everywhere", " \n\t{ \r\n \"1\" \t:\n { \"u32\" : \n 5 \t} \n}\n ", u32At(1, 5)},
		{"surrogate pair and escapes", R"({"1": {"str": "\ud83d\ude00 \u00e9 \/\b\f\r"}})", emoji},
		{"escaped NUL", R"({"1": {"str": "a\u0000b"}})", nul},
		{"strhex of valid UTF-8 is a plain string",
			R"({"1": {"strhex": "6869"}, "2": {"str[]": [{"strhex": "FF"}, "ok"]}})", hexString},
		{"keys in any order", R"({"2": {"u32": 2}, "1": {"u32": 1}})",
			[] {
				message m = u32At(1, 1);
				m.insert(2, uint32_t(2));
				return m;
			}()},
		{"u64 beyond double precision", R"({"1": {"u64": 9007199254740993}})",
			[] {
				message m;
				m.insert(1, uint64_t(9007199254740993ull));
				return m;
			}()},
		{"u64 max", R"({"1": {"u64": 18446744073709551615}})",
			[] {
				message m;
				// This is 2^64 - 1. As a double it would round up to 2^64, which no longer fits
				// the field.
				m.insert(1, uint64_t(18446744073709551615ull));
				return m;
			}()},
	};
	for (const Case& c : cases)
		EXPECT_EQ(fromJsonOk(c.text), c.want) << c.name;
}

TEST(MessageJson, ReaderExplainsBadInput)
{
	// Messages nested levels deep, the outermost counted as level 1.
	auto nested = [](int levels) {
		std::string text;
		// Each pass opens two braces, one for the message and one for the typed value, hence the 2
		// * (levels - 1) closing braces. nested(3) runs the loop twice and closes four; nested(1)
		// is just "{}".
		for (int i = 1; i < levels; ++i)
			text += R"({"1": {"msg": )";
		return text + "{}" + std::string(2 * (levels - 1), '}');
	};
	message deepest;
	// The deepest allowed nesting must be read first. Otherwise the refusal of one level more,
	// tested last in the table, would not show where the limit lies.
	ASSERT_TRUE(zt::fromJson(nested(message::kMaxDepth), deepest, nullptr));
	std::string tooDeep = nested(message::kMaxDepth + 1);

	// An error names the path to the field at fault: 0x1[1]/0x2 is key 2 in the second element of
	// the array at key 1, as elements count from zero. The case that fails at key 0x3 after a
	// finished array shows that the path is taken back once a nested message ends.
	struct Case {
		std::string text;
		const char* error;  // the error text must contain this
	} cases[] = {
		{"", "unexpected end of text, expected '{'"},
		{"[]", "expected '{' to start a message"},
		{R"({"1": {"u32": 1})", "unexpected end of text"},
		{R"({"1": {"u32": 1}} x)", "unexpected text after the message"},
		{R"({"1": {"u32": 1}}})", "unexpected text after the message"},
		{R"({"1" {"u32": 1}})", "key 0x1: expected ':' after the field key"},
		{R"({"1": {"u32": 1} "2": {"u32": 1}})", "expected ',' or '}' after a field"},
		{R"({1: {"u32": 1}})", "expected a field key string"},
		{R"({"zz": {"u32": 1}})", "bad field key \"zz\""},
		{R"({"0x": {"u32": 1}})", "bad field key \"0x\""},
		{R"({"-1": {"u32": 1}})", "bad field key \"-1\""},
		{R"({"0x100000000": {"u32": 1}})", "bad field key \"0x100000000\""},
		{R"({"4294967296": {"u32": 1}})", "bad field key \"4294967296\""},
		{R"({"1": {"u32": 1}, "0x1": {"u32": 2}})", "key 0x1: duplicate field key"},
		{R"({"1": 5})", "key 0x1: expected a typed value"},
		{R"({"1": {}})", "key 0x1: expected a value type"},
		{R"({"0xfe0010": {"float": 1}})", "key 0xfe0010: unknown value type \"float\""},
		{R"({"1": {"u32": 1, "u64": 2}})", "key 0x1: a typed value holds exactly one member"},
		{R"({"1": {"u32": 4294967296}})", "key 0x1: u32 value 4294967296 is out of range"},
		{R"({"1": {"u64": 18446744073709551616}})", "key 0x1: u64 value 18446744073709551616 is out of range"},
		{R"({"1": {"u32": -1}})", "u32 value must not be negative"},
		{R"({"1": {"u32": 1.5}})", "u32 value must be a whole number"},
		{R"({"1": {"u64": 1e3}})", "u64 value must be a whole number"},
		{R"({"1": {"u32": 01}})", "u32 value has a leading zero"},
		{R"({"1": {"u32": "1"}})", "expected a u32 number"},
		{R"({"1": {"bool": 1}})", "bool value must be true or false"},
		{R"({"1": {"str": 1}})", "expected a string for str"},
		{R"({"1": {"raw": "abc"}})", "raw value must be pairs of hex digits"},
		{R"({"1": {"strhex": "zz"}})", "strhex value must be pairs of hex digits"},
		{R"({"1": {"ip4": "300.1.1.1"}})", "ip4 value \"300.1.1.1\" is not an IPv4 address"},
		{R"({"1": {"ip4": "1.2.3.4\u0000"}})", "is not an IPv4 address"},
		{R"({"1": {"ip6": "1:::2"}})", "ip6 value \"1:::2\" is not an IPv6 address"},
		{R"({"1": {"ip4[]": ["127.0.0.1", "x"]}})", "ip4 value \"x\" is not an IPv4 address"},
		{R"({"1": {"u32[]": [1, 2,]}})", "expected a u32 number"},
		{R"({"1": {"u32[]": [1 2]}})", "expected ',' or ']' in array"},
		{R"({"1": {"str[]": [{"hex": "00"}]}})", "a str[] element object must be {\"strhex\": ...}"},
		{R"({"1": {"str": "\ud800"}})", "high surrogate in \\u escape without its low half"},
		{R"({"1": {"str": "\ud800\u0041"}})", "high surrogate in \\u escape without its low half"},
		{R"({"1": {"str": "\udc00"}})", "unpaired low surrogate"},
		{R"({"1": {"str": "\u12"}})", "\\u escape needs four hex digits"},
		{R"({"1": {"str": "a\qb"}})", "unknown escape \\q"},
		{"{\"1\": {\"str\": \"a\x01\"}}", "control character in string"},
		{"{\"1\": {\"str\": \"\xff\"}}", "string is not valid UTF-8"},
		{"{\"1\": {\"str\": \"\xed\xa0\x80\"}}", "string is not valid UTF-8"},  // an encoded surrogate
		{"{\"1\": {\"str\": \"\xc0\xaf\"}}", "string is not valid UTF-8"},      // overlong
		{R"({"1": {"str": "abc)", "unterminated string"},
		{R"({"1": {"msg": {"2": {"u32": x}}}})", "key 0x1/0x2: expected a u32 number"},
		{R"({"1": {"msg[]": [{}, {"2": {"bool": 0}}]}})", "key 0x1[1]/0x2: bool value must be true or false"},
		{R"({"1": {"msg[]": [{"2": {"u32": 1}}]}, "3": {"u32": -1}})", "key 0x3: u32 value must not be negative"},
		{tooDeep, "messages nested deeper than 32"},
	};
	for (const Case& c : cases) {
		// m starts with a field so that the emptiness check at the end means something: a failed
		// read must clear the target and must not leave the old content or the fields read before
		// the error.
		message m = u32At(1, 1);
		std::string error;
		EXPECT_FALSE(zt::fromJson(c.text, m, &error)) << c.text;
		EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n got: " << error << "\nwant: " << c.error;
		EXPECT_NE(error.find("(offset "), std::string::npos) << error;
		EXPECT_TRUE(m.empty()) << c.text;
	}
}

TEST(MessageJson, ErrorTextIsOptionalAndClearedOnSuccess)
{
	message m;
	EXPECT_FALSE(zt::fromJson("{", m, nullptr));
	// The old text is there to be cleared. With an empty string to start from, a reader that never
	// touched it on success would pass too.
	std::string error = "stale";
	EXPECT_TRUE(zt::fromJson("{}", m, &error));
	EXPECT_EQ(error, "");
}

}  // namespace
