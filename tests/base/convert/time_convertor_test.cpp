// The date, interval, age, time-ticks and bit-rate convertors.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/convert/factories.h"
#include "base/convert/time_convertors.h"
#include "platform/courier/clock.h"
#include "platform/courier/runner.h"
#include "tests/base/convert/convertor_test_support.h"

namespace {

using namespace wardex::test;

// isSet, unset and less of the convertors over u32 whose empty value is 0.
void expectZeroIsEmpty(IConvertor& c)
{
	// The shared check for the convertors over u32 whose unset value is 0. It goes through isSet,
	// unset and less on plain locals, so it needs no object or list around the convertor.
	uint32_t v = 0;
	EXPECT_FALSE(c.isSet(&v));
	v = 5;
	EXPECT_TRUE(c.isSet(&v));
	c.unset(&v);
	EXPECT_EQ(v, 0u);
	// The pair straddles the sign bit: as unsigned numbers 1 is below 0x80000000, but a comparison
	// through int would turn the order round. The last check keeps less strict, so equal values
	// are not less than each other.
	uint32_t a = 1, b = 0x80000000u;
	EXPECT_TRUE(c.less(&a, &b));
	EXPECT_FALSE(c.less(&b, &a));
	EXPECT_FALSE(c.less(&a, &a));
}

// --- DateConvertor ---

TEST(DateConvertor, WritesTheFullDateInUtc)
{
	ref<IConvertor> c(newDateConvertor());
	// 0 is written as a full date although isSet calls it empty, so callers that want a blank must
	// ask isSet first.
	expectWrites<uint32_t>(*c,
		{
			{kJan2020, "Jan/02/2020 03:04:05"}, {0, "Jan/01/1970 00:00:00"},
			{4294967295u, "Dec/31/1969 23:59:59"},  // a signed 32-bit time_t
		});
}

TEST(DateConvertor, ReadsOnlyTheNumericForm)
{
	ref<IConvertor> c(newDateConvertor());
	// Rows marked false expect 123 back: a text that cannot be read must leave the old value
	// alone, not store 0, which would mean "no date".
	const uint32_t before = 123;
	expectReads<uint32_t>(*c,
		{
			{"1/2/2020 03:04:05", true, kJan2020},
			{"01/02/2020 3:4:5", true, kJan2020},
			{"1/2/2020 03:04:05 UTC", true, kJan2020},  // what follows is not looked at
			{"13/1/2020 00:00:00", true, 1609459200},   // month 13 carries into 2021
			{"12/31/1969 23:59:59", true, 4294967295u},
			// Past 2038 the u32 seconds go on, whatever the width of time_t.
			{"1/1/2040 00:00:00", true, 2208988800u},
			{"2/7/2106 06:28:15", true, 4294967295u},
			{"2/7/2106 06:28:16", true, 0},           // u32 seconds wrap
			{"Jan/02/2020 03:04:05", false, before},  // the text toText writes
			{"1/2/2020 03:04", false, before},
			{"", false, before},
		},
		before);
}

TEST(DateConvertor, ZeroIsEmpty)
{
	ref<IConvertor> c(newDateConvertor());
	expectZeroIsEmpty(*c);
	EXPECT_EQ(c->describe(), "date");
}

// --- IntervalConvertor ---

TEST(IntervalConvertor, WritesDurations)
{
	ref<IConvertor> c(newIntervalConvertor());
	// 90061 is 86400 + 3661, hence one day and 01:01:01. Exactly one day still prints as 24:00:00.
	// The last row is the largest u32: 49710 days take 4294944000 seconds and leave 23295, which
	// is 06:28:15.
	expectWrites<uint32_t>(*c,
		{
			{0, "00:00:00"},
			{90, "00:01:30"},
			{86400, "24:00:00"},
			{90061, "1d 01:01:01"},
			{4294967295u, "49710d 06:28:15"},
		});
	// With no arguments the range is the whole of u32, and describe writes both bounds in the same
	// form as toText.
	EXPECT_EQ(c->describe(), "time interval in range [00:00:00;49710d 06:28:15]");
}

TEST(IntervalConvertor, ReadsDurationsAndKeepsTheValueOnFailure)
{
	ref<IConvertor> c(newIntervalConvertor());
	const uint32_t before = 7;
	// The empty text is valid here and reads as 0, while "1:2" fails because one colon does not
	// say whether hours or seconds are left out.
	expectReads<uint32_t>(*c,
		{
			{"90", true, 90},
			{"1:30:00", true, 5400},
			{"1d 01:00:00", true, 90000},
			{"2d 30", true, 172830},
			{"", true, 0},
			{"2d", true, 172800},
			{"1d01:00:00", true, 90000},
			{"0:60:00", false, before},
			{"1:2", false, before},
			{"soon", false, before},
		},
		before);
	expectZeroIsEmpty(*c);
}

TEST(IntervalConvertor, RangeLimitsWhatIsValid)
{
	// The arguments are the unit, the lowest and the highest value, and both ends belong to the
	// range: 60 and 3600 pass, 59 and 3601 do not. The empty text reads as 0, so this range
	// refuses it although the default one accepts it.
	ref<IConvertor> c(newIntervalConvertor(1, 60, 3600));
	EXPECT_TRUE(c->isValid("0:01:00"));
	EXPECT_TRUE(c->isValid("1:00:00"));
	EXPECT_TRUE(c->isValid("60"));
	EXPECT_FALSE(c->isValid("0:00:59"));
	EXPECT_FALSE(c->isValid("1:00:01"));
	EXPECT_FALSE(c->isValid(""));
	EXPECT_EQ(c->describe(), "time interval in range [00:01:00;01:00:00]");
}

TEST(IntervalConvertor, UnitAddsAFractionToTheText)
{
	// The unit is the number of steps in a second, and it sets how many digits follow the point:
	// 10 gives one, 100 two, 1000 three. With 100, the value 150 is one second and 50 hundredths.
	ref<IConvertor> hundredths(newIntervalConvertor(100));
	expectWrites<uint32_t>(*hundredths, {{150, "00:00:01.50"}, {8640000, "24:00:00.00"}, {5, "00:00:00.05"}});
	EXPECT_EQ(hundredths->describe(), "time interval in range [00:00:00.00;497d 02:27:52.95]");
	// Reading scales whole seconds by the unit, 1 to 100, but refuses a fraction, so a text
	// written by this convertor does not read back.
	expectReads<uint32_t>(*hundredths, {{"0:00:01", true, 100}, {"0:00:01.50", false, 3}}, 3u);

	ref<IConvertor> tenths(newIntervalConvertor(10));
	expectWrites<uint32_t>(*tenths, {{15, "00:00:01.5"}});
	ref<IConvertor> ms(newIntervalConvertor(1000));
	expectWrites<uint32_t>(*ms, {{1500, "00:00:01.500"}, {90061000, "1d 01:01:01.000"}});
}

// --- TimeTicksConvertor ---

TEST(TimeTicksConvertor, WritesAndReadsHundredths)
{
	ref<IConvertor> c(newTimeTicksConvertor());
	expectWrites<uint32_t>(*c, {{360000, "01:00:00.00"}, {8640001, "1d 00:00:00.01"}});
	const uint32_t before = 9;
	// Unlike the interval convertor, this one requires the fraction. The digits after the point
	// count hundredths as they stand: "1:2:3.4" is 3723 seconds, or 372300, plus 4 and not plus
	// 40.
	expectReads<uint32_t>(*c,
		{
			{"1d 00:00:01.50", true, 8640150},
			{"01:00:00.00", true, 360000},
			{"1:2:3.4", true, 372304},
			{"99:99:99.99", true, 36243999},  // no field is limited to a range
			{"123:00:00.00", false, before},  // at most two digits after the days
			{"1d 00:00:01", false, before},
			{"00:00:01", false, before},
			{"", false, before},
		},
		before);
	expectZeroIsEmpty(*c);
	EXPECT_EQ(c->describe(), "timeticks");
}

// --- BitrateConvertor ---

TEST(BitrateConvertor, OutputOnlyRates)
{
	ref<IConvertor> c(newBitrateConvertor());
	expectWrites<uint64_t>(*c, {{1500, "1.5 kbps"}, {0, "0 bps"}, {10000000000ull, "10 Gbps"}});
	EXPECT_FALSE(c->isValid("1.5 kbps"));
	// Neither fromText nor unset may touch the value of an output-only convertor, so 5 survives
	// both calls, even though 0 is what isSet takes for empty.
	uint64_t v = 5;
	c->fromText(&v, "7");
	EXPECT_EQ(v, 5u);
	EXPECT_TRUE(c->isSet(&v));
	c->unset(&v);
	EXPECT_EQ(v, 5u);
	v = 0;
	EXPECT_FALSE(c->isSet(&v));
	// The two values differ only past 32 bits. Cut to u32, b would be 0 and the order would turn
	// round.
	uint64_t a = 0xffffffffull, b = 0x100000000ull;
	EXPECT_TRUE(c->less(&a, &b));
	EXPECT_FALSE(c->less(&b, &a));
	EXPECT_EQ(c->describe(), "bitrate");
}

// --- AgeConvertor ---

class AgeConvertorTest : public ::testing::Test {
protected:
	// The old runner is read in the initializer list, before the body installs the new one, so the
	// destructor can put it back for later tests.
	AgeConvertorTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~AgeConvertorTest() override { zt::setRunner(previous_); }

	// The clock starts at 1000000 ms of monotonic time and at kJan2020 of wall time. The cast
	// comes before the product because the milliseconds do not fit in 32 bits. Keep clock and
	// runner declared ahead of age: members are destroyed in reverse order, so both are still
	// there when the convertor goes.
	zt::ManualClock clock{1000000, int64_t(kJan2020) * 1000};
	zt::ThinRunner runner;
	ref<IConvertor> age{newAgeConvertor()};

private:
	zt::ThinRunner* previous_;
};

TEST_F(AgeConvertorTest, WritesTheTimeSinceTheValue)
{
	expectWrites<uint32_t>(*age,
		{
			{kJan2020, "00:00:00"}, {kJan2020 - 3661, "01:01:01"},
			{kJan2020 + 90061, "1d 01:01:01"},  // a time ahead counts as well
			{0xffffffffu, ""},                  // never
		});
	// The age is worked out at the time of the call: one second at the start plus 2000 ms of
	// advance makes three.
	uint32_t then = kJan2020 - 1;
	clock.advance(2000);
	EXPECT_EQ(age->toText(&then), "00:00:03");
}

TEST_F(AgeConvertorTest, OutputOnlyAndNeverIsUnset)
{
	uint32_t v = 0xffffffffu;
	EXPECT_FALSE(age->isSet(&v));
	v = 5;
	EXPECT_TRUE(age->isSet(&v));
	// Unset does not write the "never" value; like fromText, it leaves 5 in place.
	age->unset(&v);
	EXPECT_EQ(v, 5u);
	EXPECT_FALSE(age->isValid("00:00:01"));
	age->fromText(&v, "7");
	EXPECT_EQ(v, 5u);
	EXPECT_EQ(age->describe(), "age");
	uint32_t a = 1, b = 2;
	EXPECT_TRUE(age->less(&a, &b));
}

TEST_F(AgeConvertorTest, TellsListenersEverySecondWhileAnybodyListens)
{
	int told = 0;
	// Calling choices() is what starts the ticks, and the subscription sits in a unique_ptr so
	// that the test can end it midway.
	auto listener = std::make_unique<Subscription>(age->choices(), [&](uint64_t) { told++; });
	age->choices();  // asking again arms no second timer
	// Advancing by 0 runs what is already due without moving time. A second timer from the extra
	// choices() call would show here as a count of 2.
	clock.advance(0);
	EXPECT_EQ(told, 1);  // at once
	clock.advance(999);
	EXPECT_EQ(told, 1);
	clock.advance(1);
	EXPECT_EQ(told, 2);
	clock.advance(3000);
	EXPECT_EQ(told, 5);

	listener.reset();
	clock.advance(10000);
	EXPECT_EQ(told, 5);

	// The next request of the signal starts the ticks again.
	listener = std::make_unique<Subscription>(age->choices(), [&](uint64_t) { told++; });
	// A restart tells the new listener at once, giving 6, and then keeps the one-second step,
	// giving 7.
	clock.advance(0);
	EXPECT_EQ(told, 6);
	clock.advance(1000);
	EXPECT_EQ(told, 7);
}

TEST_F(AgeConvertorTest, AListenerMayDropTheConvertor)
{
	int told = 0;
	std::unique_ptr<Subscription> listener;
	listener = std::make_unique<Subscription>(age->choices(), [&](uint64_t) {
		told++;
		age.reset();  // the last holder lets go while being told
	});
	// The convertor loses its last holder inside its own tick, so the code that runs after the
	// emission must not rely on it still being there or arm another tick. The subscription is
	// released only afterwards and must cope with that order.
	clock.advance(0);
	EXPECT_EQ(told, 1);
	EXPECT_FALSE(age);
	listener.reset();
	clock.advance(5000);
	EXPECT_EQ(told, 1);
}

TEST_F(AgeConvertorTest, DestroyingTheConvertorStopsItsTicks)
{
	int told = 0;
	auto listener = std::make_unique<Subscription>(age->choices(), [&](uint64_t) { told++; });
	clock.advance(0);
	EXPECT_EQ(told, 1);
	// Here the convertor goes between two ticks while its listener stays subscribed. The tick due
	// at 1000 ms must not fire any more, so the count stays at 1.
	age.reset();
	clock.advance(5000);
	EXPECT_EQ(told, 1);
}

}  // namespace
