// The four conversions of values, the whole-number conversions and the key
// order of values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "server/calc/calc_value.h"

namespace {

// Pins down how a value converts to number, flag, text and array, how doubles become unsigned
// whole numbers, and how values sort as keys. The three helpers build operands for the tests
// below. Most tests run a table of inputs through one conversion and print the input on a
// mismatch, so a failing row can be told apart. No state is shared between tests.
CalcValue text(const char* t) { return CalcValue::ofText(t); }
CalcValue number(double n) { return CalcValue::ofNumber(n); }
CalcValue array(std::vector<CalcValue> a) { return CalcValue::ofArray(std::move(a)); }

TEST(CalcValue, FreshValueIsEmptyNone)
{
	CalcValue v;
	EXPECT_EQ(v.kind, CALC_NONE);
	EXPECT_EQ(v.toNumber(), 0);
	EXPECT_FALSE(v.toBool());
	EXPECT_EQ(v.toText(), "");
	EXPECT_TRUE(v.toArray().empty());
}

TEST(CalcValue, ToNumber)
{
	// Text gives its leading number after blanks, exponent included, and 0 when there is none. An
	// array answers through its first element: {"3", 9} gives 3.
	struct Case {
		CalcValue value;
		double expected;
	} cases[] = {
		{text("  7.5kg"), 7.5},
		{text("kg"), 0},
		{text("12abc"), 12},
		{text("1e3"), 1000},
		{array({}), 0},
		{array({text("3"), number(9)}), 3},
		{CalcValue::ofBool(true), 1},
		{number(-4.25), -4.25},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.value.toNumber(), c.expected) << c.value.toText();
}

TEST(CalcValue, ToBool)
{
	// Words match in any case; other text counts by its leading number, not cut to a whole one
	// first, so "0.1" is true.
	struct Case {
		CalcValue value;
		bool expected;
	} cases[] = {
		{text("TRUE"), true},
		{text("Yes"), true},
		{text("0.1"), true},
		{text("2.5"), true},
		{text("no"), false},
		{text("false"), false},
		{text("0"), false},
		{text(""), false},
		{text("abc"), false},
		{array({}), false},
		{array({text("yes")}), true},
		{number(-1), true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.value.toBool(), c.expected) << c.value.toText();
}

TEST(CalcValue, ToText)
{
	// Numbers keep ten significant digits: 2147483648 has exactly ten and stays plain, 12345678901
	// has eleven and turns to an exponent. Nested arrays flatten, and an empty text gets no
	// separator while nothing precedes it.
	struct Case {
		CalcValue value;
		const char* expected;
	} cases[] = {
		{number(3), "3"},
		{number(0.5), "0.5"},
		{number(1000000000), "1000000000"},
		{number(1e12), "1e+12"},
		{number(12345678901.0), "1.23456789e+10"},
		{number(2147483648.0), "2147483648"},
		{number(1.0 / 3), "0.3333333333"},
		{CalcValue::ofBool(false), "false"},
		{array({number(1), CalcValue::ofBool(true), text("x")}), "1, true, x"},
		{array({array({number(1), number(2)}), number(3)}), "1, 2, 3"},
		{array({text(""), text("a")}), "a"},
		{array({text("a"), text(""), text("b")}), "a, , b"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.value.toText(), c.expected);
}

TEST(CalcValue, ToArray)
{
	auto five = number(5).toArray();
	// Stops here on a wrong size, since five[0] is read next.
	ASSERT_EQ(five.size(), 1u);
	EXPECT_EQ(five[0].kind, CALC_NUMBER);
	EXPECT_EQ(five[0].number, 5);
	EXPECT_EQ(array({number(1), number(2)}).toArray().size(), 2u);
}

TEST(CalcValue, CopiesCarryEveryMember)
{
	CalcValue v = text("x");
	// Sets members a text does not use, so a copy made by kind alone would fail.
	v.number = 4;
	v.array.push_back(number(1));
	CalcValue copy = v;
	EXPECT_EQ(copy.number, 4);
	EXPECT_EQ(copy.array.size(), 1u);
	// A none value reads its stored number and flag.
	CalcValue none;
	none.number = 8;
	none.boolean = 1;
	EXPECT_EQ(none.toNumber(), 8);
	EXPECT_TRUE(none.toBool());
}

TEST(WholeNumber, TruncatesAndClamps)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	// Negatives wrap modulo 2^32 down to -2147483648, so -1 gives 4294967295; anything lower gives
	// 2147483647.
	struct Case {
		double in;
		uint32_t expected;
	} cases[] = {
		{3.9, 3},
		{-1, 4294967295u},
		{3000000000.0, 3000000000u},
		{1e10, 4294967295u},
		{4294967296.0, 4294967295u},
		{-2147483648.0, 2147483648u},
		{-3e9, 2147483647u},
		{nan, 0},
		{inf, 4294967295u},
		{-inf, 2147483647u},
	};
	for (const Case& c : cases)
		EXPECT_EQ(wholeNumber(c.in), c.expected) << c.in;
}

TEST(WholeNumber, SixtyFourBits)
{
	EXPECT_EQ(wholeNumber64(5000000000.9), 5000000000u);
	// Unlike the 32-bit conversion, a negative gives 0 instead of wrapping.
	EXPECT_EQ(wholeNumber64(-3), 0u);
	EXPECT_EQ(wholeNumber64(std::nan("")), 0u);
	EXPECT_EQ(wholeNumber64(1e30), UINT64_MAX);
}

TEST(ValueKeys, OrderKindNumberTextFlagArray)
{
	EXPECT_TRUE(lessValues(text("5"), number(5)));  // kind first
	EXPECT_FALSE(lessValues(number(5), text("5")));
	EXPECT_TRUE(lessValues(number(1), number(2)));
	EXPECT_TRUE(lessValues(text("ab"), text("b")));
	// Equal values are not less than each other, as ordered containers require.
	EXPECT_FALSE(lessValues(text("x"), text("x")));
	EXPECT_TRUE(lessValueLists({text("x")}, {text("x"), number(5)}));  // a proper prefix first
	EXPECT_FALSE(lessValueLists({text("x"), number(5)}, {text("x")}));
	EXPECT_TRUE(lessValues(array({number(1)}), array({number(2)})));
}

}  // namespace
