// The number convertors: 32-bit in a base with a range and an empty value,
// 64-bit, floating point and fixed point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/convert/factories.h"
#include "tests/base/convert/convertor_test_support.h"

namespace {

using namespace wardex::test;

// --- NumberConvertor ---

TEST(NumberConvertor, SchemaDefaultReadsDecimalTexts)
{
	ref<IConvertor> c(newNumberConvertor());
	const uint32_t before = 77;
	// A row holds the text, whether it is valid, and the value after reading. An invalid text can
	// still change the value: "12x" leaves 12 and "x" leaves 0, not the 77 that was there.
	expectReads<uint32_t>(*c,
		{
			{"12", true, 12},
			{"", true, 0},  // strtoul reads nothing as 0
			{"0", true, 0},
			{" 7", true, 7},
			{"+7", true, 7},
			{"-0", true, 0},
			{"12x", false, 12},
			{"x", false, 0},
			{" ", false, 0},
			{"4294967295", true, 4294967295u},
			{"007", true, 7},
		},
		before);
}

// A 32-bit strtoul saturates and a 64-bit one wraps: both are refused now,
// and reading never folds a big or negative text into another number.
TEST(NumberConvertor, RefusesNegativesAndValuesPastTheMaximumOnAnyHost)
{
	ref<IConvertor> c(newNumberConvertor());
	const uint32_t before = 77;
	// The two kinds of refusal leave different values: a number that is too big is stored as the
	// maximum, while a negative one keeps the 77.
	expectReads<uint32_t>(*c,
		{
			{"4294967296", false, 4294967295u},
			{"8589934593", false, 4294967295u},  // 2^33 + 1: a wrapping read would give 1
			{"18446744073709551616", false, 4294967295u},
			{"-1", false, before},
			{"-4294967295", false, before},  // a wrapping read would give 1
			{" -5", false, before},
		},
		before);

	// Cut to 32 bits, 4294967396 would be 100 and pass the range check, so the check has to see
	// the number before it is narrowed.
	ref<IConvertor> small(newNumberConvertor(10, 0, 100));
	EXPECT_TRUE(small->isValid("100"));
	EXPECT_FALSE(small->isValid("101"));
	EXPECT_FALSE(small->isValid("4294967396"));  // 100 + 2^32
}

TEST(NumberConvertor, WritesInItsBase)
{
	ref<IConvertor> dec(newNumberConvertor());
	expectWrites<uint32_t>(*dec, {{0, "0"}, {12, "12"}, {4294967295u, "4294967295"}});
	ref<IConvertor> hex(newNumberConvertor(16));
	expectWrites<uint32_t>(*hex, {{255, "ff"}, {0, "0"}});
	ref<IConvertor> oct(newNumberConvertor(8));
	expectWrites<uint32_t>(*oct, {{8, "10"}});
	ref<IConvertor> bin(newNumberConvertor(2));
	// Base 2 writes 0 as an empty text, where bases 10 and 16 write "0".
	expectWrites<uint32_t>(*bin, {{5, "101"}, {0, ""}});
}

TEST(NumberConvertor, ReadsInItsBase)
{
	ref<IConvertor> hex(newNumberConvertor(16));
	// Digits of both cases are read, and a "0x" prefix is allowed, as strtoul does for base 16.
	expectReads<uint32_t>(*hex, {{"ff", true, 255}, {"0x10", true, 16}, {"FF", true, 255}, {"g", false, 0}}, 1);
	ref<IConvertor> bin(newNumberConvertor(2));
	// Reading stops at the first character that is no digit of the base: "102" yields binary 10,
	// which is 2, and is invalid because of the rest.
	expectReads<uint32_t>(*bin, {{"101", true, 5}, {"102", false, 2}}, 1);
}

TEST(NumberConvertor, EmptyValueIsShownClampedIntoTheRange)
{
	// The arguments are base, minimum, maximum and empty value. Just the empty value is moved into
	// the range: 5 is written as the minimum "10", but 3, which is also too small, is written as
	// it stands.
	ref<IConvertor> raised(newNumberConvertor(10, 10, 20, 5));
	expectWrites<uint32_t>(*raised, {{5, "10"}, {3, "3"}, {15, "15"}});
	// The same from above: the empty value 30 is written as the maximum "20", while 25 stays "25".
	ref<IConvertor> lowered(newNumberConvertor(10, 0, 20, 30));
	expectWrites<uint32_t>(*lowered, {{30, "20"}, {25, "25"}});
	ref<IConvertor> hex(newNumberConvertor(16, 1, 100, 0));
	expectWrites<uint32_t>(*hex, {{0, "1"}, {0x20, "20"}});
}

TEST(NumberConvertor, RangeLimitsWhatIsValid)
{
	ref<IConvertor> c(newNumberConvertor(16, 1, 100, 0));
	// The range applies to the number, not to its digits: "64" in base 16 is 100, the maximum, and
	// "65" is 101. The empty value 0 lies below the minimum, so its plain text "0" is invalid.
	expectReads<uint32_t>(*c, {{"64", true, 100}, {"65", false, 101}, {"0", false, 0}, {"1", true, 1}}, 9);
}

TEST(NumberConvertor, IsSetAgainstTheEmptyValue)
{
	// Set means different from the empty value, not from zero. With 7 as the empty value, 0 is set
	// and unset writes 7.
	ref<IConvertor> c(newNumberConvertor(10, 0, 0xffffffff, 7));
	uint32_t v = 7;
	EXPECT_FALSE(c->isSet(&v));
	v = 0;
	EXPECT_TRUE(c->isSet(&v));
	c->unset(&v);
	EXPECT_EQ(v, 7u);
}

TEST(NumberConvertor, DescribeNamesTheBaseAndPrintsTheLimitsSigned)
{
	struct Case {
		uint32_t base, minimum, maximum;
		std::string text;
	};
	// The limits are unsigned but printed signed, so 0xffffffff appears as -1 and 0x7fffffff as
	// itself. Base 3 has no name and is given by its number.
	std::vector<Case> cases = {
		{10, 0, 0xffffffff, "decimal number in range [0;-1]"},
		{16, 1, 100, "hexadecimal number in range [1;100]"},
		{8, 0, 0x7fffffff, "octal number in range [0;2147483647]"},
		{2, 0, 0xffffffff, "binary number in range [0;-1]"},
		{3, 0, 9, "3 base number in range [0;9]"},
	};
	for (const auto& k : cases) {
		ref<IConvertor> c(newNumberConvertor(k.base, k.minimum, k.maximum));
		EXPECT_EQ(c->describe(), k.text);
	}
}

TEST(NumberConvertor, NormalizePullsIntoTheRange)
{
	struct Case {
		uint32_t minimum;
		std::string text;
		bool changed;
		std::string after;
	};
	// normalize returns whether it changed the text. With a minimum of 20 it leaves "5" and
	// returns false, so false does not mean that the text is valid.
	std::vector<Case> cases = {
		{1, "0", true, "1"},
		{1, "150", true, "100"},
		{1, "50", false, "50"},
		// Only a minimum below 10 raises: a larger one leaves the text.
		{20, "5", false, "5"},
		{20, "500", true, "100"},
	};
	for (const auto& k : cases) {
		SCOPED_TRACE(k.text);
		ref<IConvertor> c(newNumberConvertor(10, k.minimum, 100));
		// normalize rewrites its argument, so it gets a copy of the constant row.
		std::string text = k.text;
		EXPECT_EQ(c->normalize(text), k.changed);
		EXPECT_EQ(text, k.after);
	}
}

TEST(NumberConvertor, LessIsUnsigned)
{
	ref<IConvertor> c(newNumberConvertor());
	// As a signed number 0x80000000 would be negative and sort before 1.
	uint32_t a = 1, b = 0x80000000u;
	EXPECT_TRUE(c->less(&a, &b));
	EXPECT_FALSE(c->less(&b, &a));
	EXPECT_FALSE(c->less(&a, &a));
}

// --- Number64Convertor ---

TEST(Number64Convertor, ReadsAsAtollWithZeroSpeltOut)
{
	ref<IConvertor> c(newNumber64Convertor());
	// "abc" and "0" both give 0, so a zero result is valid just when the text spells it. A rest
	// after the number is accepted: "7abc" gives 7, where the 32-bit convertor refuses "12x".
	// Refused texts store 0 in place of the 5.
	expectReads<uint64_t>(*c,
		{
			{"0", true, 0}, {"000", true, 0}, {"", false, 0}, {"abc", false, 0}, {"0x", false, 0}, {"7abc", true, 7},
			{"12345678901234", true, 12345678901234ull}, {"-1", true, 0xffffffffffffffffull},  // two's complement
		},
		uint64_t(5));
}

TEST(Number64Convertor, WritesUnsignedAndOrdersUnsigned)
{
	ref<IConvertor> c(newNumber64Convertor());
	expectWrites<uint64_t>(*c, {{0, "0"}, {18446744073709551615ull, "18446744073709551615"}});
	// Cut to 32 bits these would be 0xffffffff and 0, and their order would turn round.
	uint64_t small = 0xffffffffull, big = 0x100000000ull;
	EXPECT_TRUE(c->less(&small, &big));
	EXPECT_FALSE(c->less(&big, &small));
	EXPECT_EQ(c->describe(), "number");
	uint64_t v = 3;
	EXPECT_TRUE(c->isSet(&v));
	c->unset(&v);
	EXPECT_EQ(v, 0u);
	EXPECT_FALSE(c->isSet(&v));
}

// --- FloatConvertor ---

TEST(FloatConvertor, WritesTenSignificantDigits)
{
	ref<IConvertor> c(newFloatConvertor());
	expectWrites<double>(*c, {{0.1, "0.1"}, {1e20, "1e+20"}, {0, "0"}, {-2.5, "-2.5"}, {1.0 / 3, "0.3333333333"}});
}

TEST(FloatConvertor, ReadsALeadingNumber)
{
	ref<IConvertor> c(newFloatConvertor());
	// Unlike the integer convertors, this one leaves the value alone when no number can be read,
	// and it accepts any rest after a number.
	expectReads<double>(*c,
		{
			{"1.5xyz", true, 1.5},
			{" 2e3", true, 2000},
			{"-0.25", true, -0.25},
			{"abc", false, 9.0},  // nothing read: the value stays
			{"", false, 9.0},
		},
		9.0);
}

TEST(FloatConvertor, SetUnsetDescribeLess)
{
	ref<IConvertor> c(newFloatConvertor());
	double v = 0.0;
	EXPECT_FALSE(c->isSet(&v));
	// Set means unequal to 0, and NaN is unequal to every number.
	v = std::nan("");
	EXPECT_TRUE(c->isSet(&v));
	c->unset(&v);
	EXPECT_EQ(v, 0.0);
	EXPECT_EQ(c->describe(), "number");
	double a = -1, b = 0.5;
	EXPECT_TRUE(c->less(&a, &b));
	EXPECT_FALSE(c->less(&b, &a));
}

// --- FixedPointConvertor ---

TEST(FixedPointConvertor, WritesTheFractionWithTheScalesDigits)
{
	ref<IConvertor> c(newFixedPointConvertor(1000));
	// The fraction is padded to three digits, so 5 gives "0.005". The smallest int32_t has no
	// positive counterpart in 32 bits, so its sign cannot be removed by negating it in that type.
	expectWrites<int32_t>(*c,
		{
			{1500, "1.500"},
			{-1500, "-1.500"},
			{5, "0.005"},
			{-500, "-0.500"},  // the sign stays with an integer part of zero
			{0, "0.000"},
			{2000, "2.000"},
			{std::numeric_limits<int32_t>::min(), "-2147483.648"},
		});
	ref<IConvertor> tenths(newFixedPointConvertor(10));
	expectWrites<int32_t>(*tenths, {{15, "1.5"}, {-3, "-0.3"}});
	ref<IConvertor> hundredths(newFixedPointConvertor(100));
	expectWrites<int32_t>(*hundredths, {{5, "0.05"}});
	ref<IConvertor> whole(newFixedPointConvertor(1));
	// A scale of 1 has no fraction digits, and the point is left out too.
	expectWrites<int32_t>(*whole, {{7, "7"}, {-7, "-7"}});
}

TEST(FixedPointConvertor, ReadsDigitsUpToTheScale)
{
	ref<IConvertor> c(newFixedPointConvertor(1000));
	// Missing digits count as zeros: "1.5" is 1 * 1000 + 500. Extra ones are cut, not rounded. In
	// "-0.5" the integer part is 0 and cannot carry the sign, so the sign has to be applied to the
	// fraction as well. An invalid text keeps the 42.
	expectReads<int32_t>(*c,
		{
			{"2", true, 2000},
			{"1.5", true, 1500},
			{"1.2345", true, 1234},  // digits past the scale are dropped
			{"1.234x", true, 1234},  // ... and not looked at
			{"-1.5", true, -1500},
			{"-0.5", true, -500},
			{".5", true, 500},
			{"1.", true, 1000},
			{"", true, 0},
			{"1,5", false, 42},
			{"1.5x", false, 42},
			{"abc", false, 42},
		},
		int32_t(42));
	ref<IConvertor> whole(newFixedPointConvertor(1));
	// With no fraction digits to read, even the point makes a text invalid.
	expectReads<int32_t>(*whole, {{"7", true, 7}, {"7.5", false, 42}}, int32_t(42));
}

TEST(FixedPointConvertor, AlwaysSetAndOrderedAsStored)
{
	// No number stands for "not set": 0 counts as set, and unset leaves the 5.
	ref<IConvertor> c(newFixedPointConvertor(1000));
	int32_t v = 0;
	EXPECT_TRUE(c->isSet(&v));
	v = 5;
	c->unset(&v);
	EXPECT_EQ(v, 5);
	EXPECT_EQ(c->describe(), "fixed point decimal");
	// The stored integers compare unsigned: a negative number sorts last.
	int32_t minus = -1000, plus = 1000;
	// As an unsigned number the stored -1000 is 4294966296, which is above 1000.
	EXPECT_TRUE(c->less(&plus, &minus));
	EXPECT_FALSE(c->less(&minus, &plus));
}

}  // namespace
