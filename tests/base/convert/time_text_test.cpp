// The clock functions and the shared texts of numbers, times, durations,
// sizes and rates, and the reading of interval texts.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "base/convert/time_convertors.h"
#include "platform/courier/clock.h"
#include "tests/base/convert/convertor_test_support.h"

namespace {

using wardex::test::kJan2020;

TEST(ToBaseText, EachBase)
{
	struct Case {
		uint32_t value, base;
		std::string text;
	};
	// Binary is written without leading zeros, so 5 gives three digits and 0 gives none at all,
	// while 0 in base 16 still gives "0". Base 3 is not converted: 12 stays "12" and does not
	// become "110".
	std::vector<Case> cases = {
		{0, 2, ""}, {5, 2, "101"}, {0x80000000u, 2, "10000000000000000000000000000000"}, {255, 16, "ff"}, {0, 16, "0"},
		{8, 8, "10"}, {12, 10, "12"}, {4294967295u, 10, "4294967295"}, {12, 3, "12"},  // other bases print decimal
	};
	for (const auto& k : cases)
		EXPECT_EQ(toBaseText(k.value, k.base), k.text) << k.value << " in base " << k.base;
}

TEST(NumberTexts, DecimalUnsigned64AndDouble)
{
	EXPECT_EQ(toDecimalText(-1), "-1");
	EXPECT_EQ(toDecimalText(2147483647), "2147483647");
	EXPECT_EQ(u64ToText(18446744073709551615ull), "18446744073709551615");
	EXPECT_EQ(u64ToText(0), "0");
	EXPECT_EQ(doubleToText(1.5), "1.5");
	// Doubles keep six significant digits and move to an exponent with a capital E when the number
	// is too large for them.
	EXPECT_EQ(doubleToText(1e20), "1E+20");
	EXPECT_EQ(doubleToText(0.0001), "0.0001");
	// Only the positive DBL_MAX stands for a missing value; its negative is an ordinary number and
	// is printed.
	EXPECT_EQ(doubleToText(DBL_MAX), "");  // no chart value
	EXPECT_EQ(doubleToText(-DBL_MAX), "-1.79769E+308");
}

TEST(FormatTime, ShortestFormNextToTheReference)
{
	struct Case {
		uint32_t time, reference;
		std::string text;
	};
	// The reference decides how much of the date is left out: the same day drops the date, the
	// same year drops only the year, and anything else keeps both. A reference of 0 asks for the
	// full form, as the row {0, 0} shows: both times fall on the same day, yet the date is
	// written.
	std::vector<Case> cases = {
		{kJan2020, 0, "Jan/02/2020 03:04:05"},
		{kJan2020, kJan2020 + 3600, "03:04:05"},          // same day
		{kJan2020, 1583020800, "Jan/02 03:04:05"},        // 2020-03-01: same year
		{kJan2020, 1559347200, "Jan/02/2020 03:04:05"},   // 2019-06-01
		{kJan2020, kJan2020 + 86400, "Jan/02 03:04:05"},  // next day
		{0, 0, "Jan/01/1970 00:00:00"},
		{1609459199, 0, "Dec/31/2020 23:59:59"},
	};
	for (const auto& k : cases)
		EXPECT_EQ(formatTime(k.time, k.reference), k.text) << k.time << " next to " << k.reference;
}

// The device's time_t is signed 32-bit: the top half of the u32 range is
// before 1970.
TEST(FormatTime, TimesPassThroughASigned32BitTimeT)
{
	// Without a second argument the full form is written. 2147483647 is the last value after 1970;
	// one more becomes -2147483648 seconds and lands in 1901.
	EXPECT_EQ(formatTime(4294967295u), "Dec/31/1969 23:59:59");
	EXPECT_EQ(formatTime(2147483647u), "Jan/19/2038 03:14:07");
	EXPECT_EQ(formatTime(2147483648u), "Dec/13/1901 20:45:52");
	std::tm tm{};
	ASSERT_TRUE(toUtcTm(4294967295u, tm));
	// tm_year counts from 1900 and tm_mon from 0, so 69 and 11 mean December 1969.
	EXPECT_EQ(tm.tm_year, 69);
	EXPECT_EQ(tm.tm_mon, 11);
	EXPECT_EQ(tm.tm_mday, 31);
	ASSERT_TRUE(toUtcTm(kJan2020, tm));
	EXPECT_EQ(tm.tm_year, 120);
	EXPECT_EQ(tm.tm_hour, 3);
}

TEST(DurationToText, DayCountFromTwoDaysOrOneDayAndMore)
{
	struct Case {
		uint32_t seconds;
		std::string text;
	};
	// The day count starts just past 86400: exactly one day is 24:00:00, one second more is 1d
	// 00:00:01. Once there is a day count, the time part is kept even when it is zero, as in two
	// full days.
	std::vector<Case> cases = {
		{0, "00:00:00"},
		{59, "00:00:59"},
		{3600, "01:00:00"},
		{86399, "23:59:59"},
		{86400, "24:00:00"},
		{86401, "1d 00:00:01"},
		{172800, "2d 00:00:00"},
		{4294967295u, "49710d 06:28:15"},
	};
	for (const auto& k : cases)
		EXPECT_EQ(durationToText(k.seconds), k.text) << k.seconds;
}

TEST(UptimeToText, DayCountFromOneDay)
{
	struct Case {
		uint32_t seconds;
		std::string text;
	};
	// This differs from durationToText at exactly 86400, which is 1d 00:00:00 here and 24:00:00
	// there, so neither function can stand in for the other.
	std::vector<Case> cases = {{0, "00:00:00"}, {3661, "01:01:01"}, {86400, "1d 00:00:00"}, {90061, "1d 01:01:01"}};
	for (const auto& k : cases)
		EXPECT_EQ(uptimeToText(k.seconds), k.text) << k.seconds;
}

TEST(TimeTicksToText, Hundredths)
{
	struct Case {
		uint32_t ticks;
		std::string text;
	};
	// 8640001 ticks are 86400 whole seconds and one hundredth. They already get a day count, so
	// the choice cannot be left to durationToText on the whole seconds, which would write
	// 24:00:00.
	std::vector<Case> cases = {
		{0, "00:00:00.00"},
		{360000, "01:00:00.00"},
		{8639999, "23:59:59.99"},
		{8640001, "1d 00:00:00.01"},
		{4294967295u, "497d 02:27:52.95"},
	};
	for (const auto& k : cases)
		EXPECT_EQ(timeTicksToText(k.ticks), k.text) << k.ticks;
}

TEST(BytesToText, UnitsAndTruncatedTenths)
{
	struct Case {
		uint64_t bytes;
		std::string text;
	};
	// Units are steps of 1024, but a count moves to the next unit only from about 5000 on: 4999
	// stays in bytes, and 1536000 is still shown in kB. GB is the last unit, so 4398046511104,
	// which is 4096 times 2^30, stays in GB.
	std::vector<Case> cases = {
		{0, "0 B"},
		{4999, "4999 B"},
		{5000, "4.9 kB"},
		{1536000, "1500.8 kB"},
		{5000000, "4.7 MB"},
		{5000000000ull, "4.6 GB"},
		{4398046511104ull, "4096.0 GB"},
		// Past 2^32 GB a 32-bit print of the count showed 4294967295.
		{18446744073709551615ull, "17179869183.0 GB"},
	};
	for (const auto& k : cases)
		EXPECT_EQ(bytesToText(k.bytes), k.text) << k.bytes;
}

TEST(BitrateToText, DecimalUnitsThreeDigits)
{
	struct Case {
		double rate;
		std::string text;
	};
	// Units here are steps of 1000, unlike those for sizes. Three significant digits are kept, so
	// 1234567890 becomes 1.23 Gbps. Nothing follows Gbps: 1e12 is 1000 of them, one digit too
	// many, and goes to an exponent.
	std::vector<Case> cases = {
		{0, "0 bps"},
		{999, "999 bps"},
		{1500, "1.5 kbps"},
		{2500000, "2.5 Mbps"},
		{1234567890, "1.23 Gbps"},
		{1e12, "1E+03 Gbps"},
	};
	for (const auto& k : cases)
		EXPECT_EQ(bitrateToText(k.rate), k.text) << k.rate;
}

TEST(Clock, FunctionsFollowTheProcessClock)
{
	// Creating the manual clock is enough to make it the process clock; the functions under test
	// take no clock argument.
	zt::ManualClock manual(1000000, int64_t(kJan2020) * 1000);
	EXPECT_EQ(nowSeconds(), kJan2020);
	EXPECT_EQ(monotonicMs(), 1000000u);
	EXPECT_EQ(monotonicUs(), 1000000000u);
	// One advance moves wall and monotonic time together. The 1500 ms add only one to nowSeconds,
	// which drops the part of a second.
	manual.advance(1500);
	EXPECT_EQ(nowSeconds(), kJan2020 + 1);
	EXPECT_EQ(monotonicMs(), 1001500u);
}

// --- parseInterval ---

struct IntervalCase {
	std::string text;
	bool ok;
	// Not looked at when ok is false, so failing rows simply carry 0.
	uint32_t value;
};

void expectIntervals(uint32_t unit, const std::vector<IntervalCase>& cases)
{
	for (const auto& k : cases) {
		SCOPED_TRACE("text \"" + k.text + "\" unit " + std::to_string(unit));
		// The start value is one that no row expects, so a success that forgets to write is caught
		// even where the right answer is 0, as for the empty text.
		uint32_t v = 0xdeadbeef;
		EXPECT_EQ(parseInterval(k.text, unit, v), k.ok);
		EXPECT_EQ(v, k.ok ? k.value : 0xdeadbeef);  // a failure writes nothing
	}
}

TEST(ParseInterval, SecondsOrHoursMinutesSecondsAfterOptionalDays)
{
	// Days are added to whatever follows: "2d 1:00:00" is 172800 + 3600. The sum may pass 32 bits
	// and wrap, so one second beyond the largest value gives 0.
	expectIntervals(1,
		{
			{"90", true, 90}, {"", true, 0}, {"1:30:00", true, 5400}, {"1:02:03", true, 3723},
			{"25:00:00", true, 90000},  // hours have no bound
			{"1d 00:00:00", true, 86400}, {"1d 01:00:00", true, 90000}, {"2d 1:00:00", true, 176400},
			{"1 01:00:00", true, 90000},                                  // a blank marks the days too
			{"2d 30", true, 172830},                                      // the days count before plain seconds
			{"+5", true, 5}, {" 5", true, 5}, {"-1", true, 4294967295u},  // negated modulo 2^32
			{"49710d 06:28:15", true, 4294967295u}, {"49710d 06:28:16", true, 0},  // u32 arithmetic wraps
		});
}

TEST(ParseInterval, MalformedTextsFail)
{
	// A single piece must fit in 32 bits by itself: 4294967296 fails, although a sum of that size
	// wraps. "1d x" shows that a good day part does not save a bad rest.
	expectIntervals(1,
		{
			{"0:60:00", false, 0}, {"1:60:00", false, 0}, {"1:00:60", false, 0}, {"1:2", false, 0},  // one colon
			{"1:a:00", false, 0}, {"1:2:3:4", false, 0}, {"5x", false, 0}, {"x", false, 0}, {"xd 1:00:00", false, 0},
			{"1d x", false, 0}, {"4294967296", false, 0},  // a piece past 32 bits
		});
}

// A day part may end the text or run straight into the hours: "2d" is read
// to its end and no further, and "1d01:00:00" keeps every digit of its hours.
TEST(ParseInterval, DayPartWithoutBlankOrRest)
{
	// In "1d30" the 3 directly follows the d. Skipping one character there as if it were a blank
	// would read 0 and give 86400 in place of 86430.
	expectIntervals(1,
		{
			{"2d", true, 172800},
			{"1d", true, 86400},
			{"2d ", true, 172800},
			{"1d01:00:00", true, 90000},
			{"1d1:00:00", true, 90000},
			{"1d30", true, 86430},
		});
}

TEST(ParseInterval, UnitScalesTheSecondsAndNoFractionIsRead)
{
	// The unit multiplies the total, days included: 90 becomes 9000 and one day 8640000. It does
	// not widen the grammar, so a fraction is refused even where the unit could hold it.
	expectIntervals(100,
		{
			{"0:00:01", true, 100},
			{"90", true, 9000},
			{"1d", true, 8640000},
			{"0:00:01.50", false, 0},
		});
	expectIntervals(1000, {{"1:00", false, 0}, {"0:00:02", true, 2000}});
}

}  // namespace
