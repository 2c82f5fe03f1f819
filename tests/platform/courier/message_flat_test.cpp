// The flattened form: exact bytes (it is a file format), and refusal of
// malformed input with the right reason.
#include <gtest/gtest.h>

#include "platform/courier/flat_view.h"
#include "platform/courier/keys.h"
#include "platform/courier/message.h"
#include "tests/platform/courier/single_field_message.h"
#include "tests/support/addresses.h"
#include "tests/support/hex.h"

namespace {

using zt::Addr6;
using zt::Be32;
using zt::message;
using zt::ParseError;
using zt::Raw;

using wardex::test::bytesFromHex;
using wardex::test::hexText;
using wardex::test::u32At;

// A field of each kind, inserted out of order: flatten writes ascending keys.
message everyKindOutOfOrder()
{
	message m;
	// An array of two messages: an empty one, and one built in place by the lambda that holds just
	// the bool false at key 2. The empty one still takes 8 bytes in the array, a length of 4 and a
	// field count of 0.
	m.insert_vector(13, std::vector<message>{message(), [] {
												 message e;
												 e.insert(2, false);
												 return e;
											 }()});
	m.insert(12, u32At(1, 7));
	m.insert_vector(11, std::vector<std::string>{"x", ""});
	m.insert_vector(10, std::vector<Be32>{wardex::test::ip4("127.0.0.1")});
	m.insert_vector(9, std::vector<uint64_t>{0xffffffffffffffffull});
	m.insert_vector(8, std::vector<uint32_t>{1, 0x10000});
	m.insert(7, wardex::test::ip6("::1"));
	m.insert(6, wardex::test::ip4("10.0.0.1"));
	// The length is given because the text holds a NUL. Without it the string would end after "a"
	// and the golden bytes would not match.
	m.insert(5, Raw{std::string("\xff\x00", 2)});
	m.insert(4, std::string("a\0b", 3));
	m.insert(3, true);
	m.insert(2, uint64_t(0x0102030405060708));
	m.insert(1, uint32_t(0x11223344));
	return m;
}

message nested3()
{
	// Key 1 holds a message whose key 2 holds another, whose key 3 is the number 9. Distinct keys
	// make the levels easy to tell apart in the bytes.
	message m;
	message middle;
	middle.insert(2, u32At(3, 9));
	m.insert(1, middle);
	return m;
}

// Messages nested depth levels deep, the outermost counted as level 1.
message nestedLevels(int depth)
{
	// The innermost message is already level 1, so the loop wraps it depth - 1 times: for depth 3
	// it runs twice. A depth below 1 still gives one level.
	message m = u32At(1, 1);
	for (int i = 1; i < depth; ++i) {
		message outer;
		outer.insert(1, m);
		m = std::move(outer);
	}
	return m;
}

// A message paired with its exact flattened bytes. The bytes are written out by hand and not
// produced by flatten, so a change that alters writer and reader alike still fails.
struct Golden {
	const char* name;
	message m;
	std::string flat;
};

std::vector<Golden> goldens()
{
	// The keys are inserted in another order than they are written: the name goes in last but
	// comes first in the bytes, because its key 0x00fe0010 is the smallest of the three.
	message bus;
	bus.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, 15});
	bus.insert(zt::SYS_COMMAND, zt::CMD_GETALL);
	bus.insert(zt::OBJ_NAME, std::string("r1"));
	// The form is a version byte and a field count, then for each field its key, a kind byte and
	// the value. Counts, keys and plain integers are little-endian, while addresses keep network
	// order. A nested message has a length in front and no version byte: in "three levels" the
	// inner body is 4 + 4 + 1 + 4 = 13 (0d) bytes and the middle one 4 + 4 + 1 + 4 + 13 = 26 (1a).
	return {
		{"empty", message(), bytesFromHex("01 | 00000000")},
		{"every kind", everyKindOutOfOrder(),
			bytesFromHex("01 | 0d000000"
						 "| 01000000 01 44332211"
						 "| 02000000 02 0807060504030201"
						 "| 03000000 03 01"
						 "| 04000000 04 03000000 610062"
						 "| 05000000 05 02000000 ff00"
						 "| 06000000 06 0a000001"
						 "| 07000000 07 00000000000000000000000000000001"
						 "| 08000000 08 02000000 01000000 00000100"
						 "| 09000000 09 01000000 ffffffffffffffff"
						 "| 0a000000 0a 01000000 7f000001"
						 "| 0b000000 0b 02000000 01000000 78 00000000"
						 "| 0c000000 0c 0d000000 01000000 01000000 01 07000000"
						 "| 0d000000 0d 02000000 04000000 00000000 0a000000 01000000 02000000 03 00")},
		{"three levels", nested3(),
			bytesFromHex("01 | 01000000"
						 "| 01000000 0c 1a000000 01000000"
						 "|   02000000 0c 0d000000 01000000"
						 "|     03000000 01 09000000")},
		{"bus request", bus,
			bytesFromHex("01 | 03000000"
						 "| 1000fe00 04 02000000 7231"
						 "| 0100ff00 08 02000000 67000000 0f000000"
						 "| 0700ff00 01 0400fe00")},
	};
}

TEST(MessageFlat, GoldenBytes)
{
	for (const Golden& g : goldens()) {
		EXPECT_EQ(hexText(g.m.flatten()), hexText(g.flat)) << g.name;
		// flatSize is computed apart from the writing, so it has to be checked against the real
		// length for each kind of field.
		EXPECT_EQ(g.m.flatSize(), g.flat.size()) << g.name;
		message back;
		ASSERT_EQ(back.parse(g.flat), ParseError::None) << g.name;
		EXPECT_EQ(back, g.m) << g.name;
	}
}

TEST(MessageFlat, FlattenToAppends)
{
	// The text already in the string must survive, and the flattened form must not depend on where
	// in the string it starts.
	std::string out = "prefix";
	everyKindOutOfOrder().flattenTo(out);
	EXPECT_EQ(out, "prefix" + everyKindOutOfOrder().flatten());
}

TEST(MessageFlat, NulBytesAndLargeValuesSurvive)
{
	message m;
	std::string binary;
	for (int i = 0; i < 256; ++i)
		binary += static_cast<char>(i);
	// Keys 0 and 0xffffffff, the latter further down, are the ends of the key range. The value
	// holds all 256 byte values, so no byte may act as an end mark.
	m.insert(0, binary);
	m.insert(1, Raw{std::string(100000, '\0')});
	m.insert_vector(2, std::vector<std::string>{std::string("\0\0", 2), "", binary});
	std::vector<message> items;
	for (uint32_t i = 0; i < 1000; ++i)
		items.push_back(u32At(i, i));
	m.insert_vector(zt::OBJ_ITEMS, items);
	m.insert(0xffffffff, uint64_t(0));

	std::string flat = m.flatten();
	EXPECT_EQ(flat.size(), m.flatSize());
	message back;
	ASSERT_EQ(back.parse(flat), ParseError::None);
	EXPECT_EQ(back, m);
}

TEST(MessageFlat, NestingLimit)
{
	message back;
	// The limit itself still parses, and one level more is refused. back holds the accepted
	// message when the refused one is parsed, so the empty check shows that the failure cleared
	// it.
	EXPECT_EQ(back.parse(nestedLevels(message::kMaxDepth).flatten()), ParseError::None);
	EXPECT_EQ(back, nestedLevels(message::kMaxDepth));
	EXPECT_EQ(back.parse(nestedLevels(message::kMaxDepth + 1).flatten()), ParseError::TooDeep);
	EXPECT_TRUE(back.empty());
	// The same limit holds inside message arrays.
	message inArray;
	// An array element lies one level below the message that holds the array, so an element of
	// kMaxDepth levels makes kMaxDepth + 1 in all.
	inArray.insert_vector(1, std::vector<message>{nestedLevels(message::kMaxDepth)});
	EXPECT_EQ(back.parse(inArray.flatten()), ParseError::TooDeep);
	zt::FlatView view;
	EXPECT_EQ(view.open(nestedLevels(message::kMaxDepth).flatten()), ParseError::None);
	EXPECT_EQ(view.open(nestedLevels(message::kMaxDepth + 1).flatten()), ParseError::TooDeep);
	EXPECT_EQ(view.open(inArray.flatten()), ParseError::TooDeep);
}

TEST(MessageFlat, MalformedInputIsRefused)
{
	struct Case {
		const char* name;
		std::string input;
		ParseError want;
	};
	// One u32 field: 1 byte of version, 4 of count, 4 of key, 1 of kind and 4 of value, 14 bytes
	// in all. The trailing cases add to it.
	const std::string good = u32At(1, 5).flatten();
	// A field takes at least 6 bytes, a key, a kind and a bool, and a count is checked against
	// that before the fields are read. In "second field missing" 10 bytes remain for 2 fields,
	// under the 12 needed, hence BadValue. In "inside second key" exactly 12 remain, so reading
	// starts and runs out, hence Truncated. A string or nested length that is too large is
	// Truncated, too. Keys must strictly ascend, so key 1 after key 2 is reported as DuplicateKey.
	// The be32 count 0x40000000 times 4 is 2 to the power of 32, which would wrap to 0 in 32 bits.
	Case cases[] = {
		{"empty input", "", ParseError::Truncated},
		{"version only", bytesFromHex("01"), ParseError::Truncated},
		{"inside field count", bytesFromHex("01 0100"), ParseError::Truncated},
		{"version 0", bytesFromHex("00 00000000"), ParseError::BadVersion},
		{"version 2", bytesFromHex("02 00000000"), ParseError::BadVersion},
		{"inside key", bytesFromHex("01 01000000 010000"), ParseError::BadValue},  // the count no longer fits
		{"inside u32 value", bytesFromHex("01 01000000 01000000 01 4433"), ParseError::Truncated},
		{"inside u64 value", bytesFromHex("01 01000000 01000000 02 44332211"), ParseError::Truncated},
		{"bool value missing", bytesFromHex("01 02000000 01000000 01 05000000 02000000 03"), ParseError::Truncated},
		{"inside string length", bytesFromHex("01 01000000 01000000 04 0500"), ParseError::Truncated},
		{"inside string bytes", bytesFromHex("01 01000000 01000000 04 05000000 616263"), ParseError::Truncated},
		{"inside addr6", bytesFromHex("01 01000000 01000000 07 0000000000000000"), ParseError::Truncated},
		{"inside second key", bytesFromHex("01 02000000 01000000 01 05000000 020000"), ParseError::Truncated},
		{"second field missing", bytesFromHex("01 02000000 01000000 01 05000000 02"),
			ParseError::BadValue},  // 2 fields cannot fit
		{"nested length past the end", bytesFromHex("01 01000000 01000000 0c 0e000000 01000000 01000000 01 07000000"),
			ParseError::Truncated},
		{"nested body cut short", bytesFromHex("01 01000000 01000000 0c 0b000000 01000000 01000000 01 0700"),
			ParseError::Truncated},
		{"kind 0", bytesFromHex("01 01000000 01000000 00 05000000"), ParseError::BadKind},
		{"kind 14", bytesFromHex("01 01000000 01000000 0e 05000000"), ParseError::BadKind},
		{"kind 255 in nested", bytesFromHex("01 01000000 01000000 0c 0d000000 01000000 01000000 ff 07000000"),
			ParseError::BadKind},
		{"bool 2", bytesFromHex("01 01000000 01000000 03 02"), ParseError::BadValue},
		{"bool ff", bytesFromHex("01 01000000 01000000 03 ff"), ParseError::BadValue},
		{"duplicate key", bytesFromHex("01 02000000 01000000 01 05000000 01000000 01 06000000"),
			ParseError::DuplicateKey},
		{"unordered keys", bytesFromHex("01 02000000 02000000 01 05000000 01000000 01 06000000"),
			ParseError::DuplicateKey},
		{"duplicate key of another kind", bytesFromHex("01 02000000 01000000 01 05000000 01000000 03 01"),
			ParseError::DuplicateKey},
		{"duplicate key in nested",
			bytesFromHex("01 01000000 07000000 0c 10000000 02000000 01000000 03 01 01000000 03 00"),
			ParseError::DuplicateKey},
		{"trailing byte", good + bytesFromHex("00"), ParseError::TrailingBytes},
		{"trailing field", good + good.substr(1), ParseError::TrailingBytes},
		{"trailing bytes in nested", bytesFromHex("01 01000000 01000000 0c 0e000000 01000000 01000000 01 07000000 00"),
			ParseError::TrailingBytes},
		{"giant field count", bytesFromHex("01 ffffffff 01000000 01 05000000"), ParseError::BadValue},
		{"giant u32 array count", bytesFromHex("01 01000000 01000000 08 ffffffff 01000000"), ParseError::BadValue},
		{"u64 array count twice the bytes", bytesFromHex("01 01000000 01000000 09 02000000 0100000000000000"),
			ParseError::BadValue},
		{"giant be32 array count", bytesFromHex("01 01000000 01000000 0a 00000040"), ParseError::BadValue},
		{"giant string array count", bytesFromHex("01 01000000 01000000 0b ffffffff 00000000"), ParseError::BadValue},
		{"giant message array count", bytesFromHex("01 01000000 01000000 0d ffffff7f 04000000 00000000"),
			ParseError::BadValue},
		{"giant string length", bytesFromHex("01 01000000 01000000 04 ffffffff 61"), ParseError::Truncated},
		{"giant nested length", bytesFromHex("01 01000000 01000000 0c ffffffff 00000000"), ParseError::Truncated},
		{"string in array past the end", bytesFromHex("01 01000000 01000000 0b 01000000 05000000 6162"),
			ParseError::Truncated},
	};
	for (const Case& c : cases) {
		// The message starts out full, so finding it empty after the failure proves that the old
		// content and any fields read before the error are gone.
		message m = everyKindOutOfOrder();
		EXPECT_EQ(m.parse(c.input), c.want) << c.name;
		EXPECT_TRUE(m.empty()) << c.name << ": a failed parse leaves the message empty";
		// The broker's reader, which checks without building, refuses alike.
		zt::FlatView view;
		EXPECT_EQ(view.open(c.input), c.want) << c.name << " (flat view)";
		EXPECT_TRUE(view.fields().empty()) << c.name;
	}
}

TEST(MessageFlat, EveryCutShortFormIsRefused)
{
	// Whatever the cut, a prefix never parses: it ends inside a header, a
	// value or a declared length, or leaves a count that no longer fits.
	for (const Golden& g : goldens()) {
		// The full length is left out, since that form does parse. Length 0, the empty input, is
		// included.
		for (size_t n = 0; n < g.flat.size(); ++n) {
			message m;
			ParseError e = m.parse(std::string_view(g.flat).substr(0, n));
			EXPECT_TRUE(e == ParseError::Truncated || e == ParseError::BadValue)
				<< g.name << " cut at " << n << ": " << zt::parseErrorText(e);
			zt::FlatView view;
			// Both readers must give the same reason for the same cut, not just refuse it.
			EXPECT_EQ(view.open(std::string_view(g.flat).substr(0, n)), e) << g.name << " cut at " << n;
		}
	}
}

TEST(MessageFlat, ParseReplacesThePreviousContent)
{
	message m = everyKindOutOfOrder();
	// The old content has a field at key 9 too, of another kind. Afterwards just the new u32 is
	// left: parsing neither merges with the old fields nor trips over the key in common.
	ASSERT_EQ(m.parse(u32At(9, 9).flatten()), ParseError::None);
	EXPECT_EQ(m, u32At(9, 9));
}

TEST(MessageFlat, EveryErrorHasAText)
{
	// The errors are listed by hand, so a new one is not covered until it is added here. Comparing
	// with the fallback text catches an error that parseErrorText has no case for.
	for (ParseError e : {ParseError::None, ParseError::Truncated, ParseError::BadVersion, ParseError::BadKind,
			 ParseError::BadValue, ParseError::DuplicateKey, ParseError::TooDeep, ParseError::TrailingBytes}) {
		std::string text = zt::parseErrorText(e);
		EXPECT_FALSE(text.empty());
		EXPECT_NE(text, "unknown parse error");
	}
}

}  // namespace
