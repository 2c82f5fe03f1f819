/*
 * Checks the hex helpers in both directions, bytes to text and text to bytes, mostly through
 * tables of cases run in a loop. SCOPED_TRACE names the failing case in most of those loops. The
 * reading tests also fix what is left behind or returned on bad input, and the round trip ties
 * hexText and readHex together over all byte values.
 */
#include "platform/bedrock/hex.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

using namespace std::string_literals;

TEST(HexTest, WritesEveryByteAsTwoDigits)
{
	struct Case {
		std::string bytes;
		bool upperCase;
		const char* text;
	};
	// The s suffix keeps the bytes after a zero; a plain literal would end at the first "\x00".
	const Case cases[] = {
		{"", false, ""},
		{"\x00\x01\x7f\x80\xff"s, false, "00017f80ff"},
		{"\xde\xad\xbe\xef", true, "DEADBEEF"},
		{"\xde\xad\xbe\xef", false, "deadbeef"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(hexText(c.bytes, c.upperCase), c.text);
		// The leading "x" shows that appendHex adds to the string rather than replacing it.
		std::string appended = "x";
		appendHex(appended, c.bytes, c.upperCase);
		EXPECT_EQ(appended, "x"s + c.text);
	}
}

TEST(HexTest, ReadsDigitPairsAndKeepsWhatCameBeforeABadPair)
{
	struct Case {
		const char* text;
		bool ok;
		std::string bytes;
	};
	const Case cases[] = {
		{"", true, ""},
		{"00ff", true, "\x00\xff"s},
		{"DeAd", true, "\xde\xad"},
		{"abc", false, ""},       // odd count: nothing read
		{"aa0g", false, "\xaa"},  // the pair before the bad one stays
		{"zz00", false, ""},
		{" 00", false, ""},
		{"0x00", false, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		// The old content must be gone in every case, even when readHex fails on the first pair.
		std::string out = "left over";
		EXPECT_EQ(readHex(c.text, out), c.ok);
		EXPECT_EQ(out, c.bytes);
	}
}

TEST(HexTest, EveryByteSurvivesARoundTrip)
{
	std::string all;
	for (int b = 0; b < 256; b++)
		all += char(b);
	for (bool upperCase : {false, true}) {
		std::string back;
		ASSERT_TRUE(readHex(hexText(all, upperCase), back));
		EXPECT_EQ(back, all);
	}
}

TEST(HexTest, ReadsOneByteAtAPosition)
{
	struct Case {
		const char* text;
		size_t at;
		int byte;
	};
	const Case cases[] = {
		{"7f", 0, 0x7f},
		{"x7F", 1, 0x7f},
		{"7", 0, -1},  // one digit short
		{"7f", 1, -1},
		{"7f", 2, -1},
		{"7f", 9, -1},  // past the end
		{"g0", 0, -1},
		{"0g", 0, -1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.at));
		EXPECT_EQ(hexByteAt(c.text, c.at), c.byte);
	}
	// This compiles only if hexByteAt can be evaluated at compile time.
	static_assert(hexByteAt("a5", 0) == 0xa5);
}

TEST(HexTest, ReadsDigitsOfEitherCaseOnly)
{
	const std::string digits = "0123456789abcdefABCDEF";
	for (int c = 0; c < 256; c++) {
		size_t at = digits.find(char(c));
		// Positions 0 to 15 are the digit values themselves. The capitals follow from 16, so
		// taking off 6 gives "A" 16 - 6 = 10 and "F" 21 - 6 = 15.
		int want = at == std::string::npos ? -1 : at < 16 ? int(at) : int(at) - 6;
		EXPECT_EQ(hexDigitValue(char(c)), want) << c;
	}
	EXPECT_EQ(hexDigit(10), 'a');
	EXPECT_EQ(hexDigit(10, true), 'A');
}

TEST(HexTest, WritesNumbersWithAPrefixAndNoLeadingZeros)
{
	struct Case {
		uint64_t value;
		const char* text;
	};
	// The cases run from zero, which still gets one digit, to the largest value, which fills all
	// sixteen.
	const Case cases[] = {
		{0, "0x0"},
		{0xfe0009, "0xfe0009"},
		{0xffffffff, "0xffffffff"},
		{UINT64_MAX, "0xffffffffffffffff"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(hexNumber(c.value), c.text);
}

}  // namespace
}  // namespace zt
