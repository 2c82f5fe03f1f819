// Octets from interface counter readings, with wraps and resets, and the
// average bit rates over the seconds between samples.
#include "server/linktraffic/interface_counters.h"

#include <gtest/gtest.h>

#include <vector>

#include "server/linktraffic/traffic_source_name.h"

namespace {

// These tests feed known counter readings through read, which turns each one into octets since the
// reading before, and pass the result to sample, which turns octets into bit/s. The seconds come
// in separately through addElapsed, so a rate depends on both paths having run before sample. A
// last table checks how the display name of a traffic source is put together.
constexpr uint64_t k32 = uint64_t(1) << 32;

TEST(InterfaceCountersTest, OctetsFollowTheCounterDeltaRule)
{
	struct Case {
		const char* name;
		CounterWidth width;
		std::vector<uint64_t> readings;
		uint64_t lastOctets;
	};
	// The last reading decides each result. In the 32-bit wrap, 296 octets lead up to 2^32 and 200
	// follow, giving 496; in the 32-bit reset the new reading itself, 200, is the count. The
	// 64-bit wrap needs 999 + 1 + 100 = 1100.
	const Case cases[] = {
		{"the first reading only sets the base", CounterWidth::Bits32, {5000}, 0},
		{"a plain difference", CounterWidth::Bits32, {1000, 126000}, 125000},
		{"a 32-bit wrap", CounterWidth::Bits32, {k32 - 1296, k32 - 296, 200}, 496},
		{"a 32-bit reset", CounterWidth::Bits32, {299000, 300000, 200}, 200},
		{"a 64-bit wrap", CounterWidth::Bits64, {UINT64_MAX - 1999, UINT64_MAX - 999, 100}, 1100},
		{"a 64-bit reset", CounterWidth::Bits64, {k32 * 4, k32 * 4 + 1000, 50}, 50},
		{"a 64-bit counter beyond 32 bits", CounterWidth::Bits64, {k32 * 3, k32 * 5}, k32 * 2},
		{"no change", CounterWidth::Bits32, {777, 777}, 0},
	};
	for (const Case& c : cases) {
		InterfaceCounters counters;
		InterfaceCounters::Octets octets;
		// Only the result of the final reading survives the loop; the earlier readings just build
		// up the counter's history.
		for (uint64_t reading : c.readings)
			octets = counters.read(reading, reading, c.width);
		EXPECT_EQ(octets.transmit, c.lastOctets) << c.name;
		EXPECT_EQ(octets.receive, c.lastOctets) << c.name;
	}
}

TEST(InterfaceCountersTest, ASampleAveragesOverTheSecondsSinceTheLastOne)
{
	InterfaceCounters counters;
	counters.addElapsed(10);
	std::optional<TrafficRates> first = counters.sample(counters.read(1000, 50, CounterWidth::Bits32));
	ASSERT_TRUE(first);
	EXPECT_EQ(first->transmit, 0) << "the first poll records 0 bit/s";
	counters.addElapsed(10);
	std::optional<TrafficRates> second = counters.sample(counters.read(126000, 1300, CounterWidth::Bits32));
	ASSERT_TRUE(second);
	// 125000 octets * 8 / 10 s = 100000 bit/s; for receive, 1250 * 8 / 10 = 1000.
	EXPECT_EQ(second->transmit, 100000);
	EXPECT_EQ(second->receive, 1000);
	// A successful sample uses up the seconds, so the next average starts from zero.
	EXPECT_EQ(counters.elapsedSeconds(), 0u);
}

// No division by zero: the octets wait for a sample with time behind it.
TEST(InterfaceCountersTest, ASampleWithoutElapsedTimeIsSkipped)
{
	InterfaceCounters counters;
	counters.read(0, 0, CounterWidth::Bits64);
	EXPECT_FALSE(counters.sample(counters.read(4000, 0, CounterWidth::Bits64)));
	counters.addElapsed(2);
	std::optional<TrafficRates> rates = counters.sample(counters.read(5000, 0, CounterWidth::Bits64));
	ASSERT_TRUE(rates);
	// The last reading adds only 1000 octets; the 4000 from the skipped sample must be carried
	// over to reach 5000.
	EXPECT_EQ(rates->transmit, 5000 * 8 / 2);
}

TEST(InterfaceCountersTest, ForgettingReadingsKeepsTheElapsedTime)
{
	InterfaceCounters counters;
	counters.read(100, 100, CounterWidth::Bits32);
	counters.addElapsed(30);
	counters.forgetReadings();
	// With the old base of 100 still in place this would give 800.
	EXPECT_EQ(counters.read(900, 900, CounterWidth::Bits32).transmit, 0u) << "a new base";
	EXPECT_EQ(counters.elapsedSeconds(), 30u);
}

TEST(TrafficSourceNameTest, TextOrInterfaceThenDeviceThenDirection)
{
	struct Case {
		std::string text;
		std::optional<std::string> interface, device;
		bool transmit;
		const char* expected;
	};
	// A text replaces the interface name but not the device, and a missing part takes its
	// separator with it.
	const Case cases[] = {
		{"", "ether1", "core", true, "ether1 @ core tx"},
		{"", "ether1", "core", false, "ether1 @ core rx"},
		{"uplink", "ether1", "core", true, "uplink @ core tx"},
		{"", std::nullopt, "core", true, "@ core tx"},
		{"", "ether1", std::nullopt, false, "ether1 rx"},
		{"", std::nullopt, std::nullopt, true, "tx"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(trafficSourceName(c.text, c.interface, c.device, c.transmit), c.expected) << c.expected;
}

}  // namespace
