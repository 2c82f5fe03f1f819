// Interface rows name themselves after their ifIndex and turn recorded
// counters into rates per second.
#include <gtest/gtest.h>

#include <string>

#include "common/maps/snmp_interface_rates.h"

namespace {

struct RateCase {
	const char* what;
	uint32_t inOctetsGrowth;
	uint32_t elapsedMs;
	uint64_t inOctetsRate;  // bits per second
};

TEST(InterfaceRates, OctetsBecomeBitsPerSecond)
{
	const RateCase cases[] = {
		{"a million octets in ten seconds", 1000000, 10000, 800000},
		{"nothing moved for three minutes", 0, 180000, 0},
		{"the counter wrapped", 0xffffff00u + 0x200u - 0xffffff00u, 1000, 0x200 * 8},
	};
	for (const RateCase& c : cases) {
		SCOPED_TRACE(c.what);
		SnmpInterface row;
		InterfaceSample sample;
		row.inOctets = 0xffffff00u;
		row.outOctets = 50;
		row.inOctetsRate = 77;
		updateInterfaceRates(row, sample, 5000);
		EXPECT_EQ(row.inOctetsRate, 0u) << "no earlier reading: every rate 0";
		row.inOctets += c.inOctetsGrowth;
		updateInterfaceRates(row, sample, 5000 + c.elapsedMs);
		EXPECT_EQ(row.inOctetsRate, c.inOctetsRate);
		EXPECT_EQ(row.outOctetsRate, 0u);
	}
}

TEST(InterfaceRates, PacketRatesAndQuietCounters)
{
	SnmpInterface row;
	InterfaceSample sample;
	updateInterfaceRates(row, sample, 1000);
	row.inUnicastPackets = 500;
	row.outErrors = 20;
	updateInterfaceRates(row, sample, 11000);
	EXPECT_EQ(row.inUnicastPacketsRate, 50u);
	EXPECT_EQ(row.outErrorsRate, 2u);
	// Same millisecond, or unchanged counters within 180 s: the rates stay.
	updateInterfaceRates(row, sample, 11000);
	updateInterfaceRates(row, sample, 100000);
	EXPECT_EQ(row.inUnicastPacketsRate, 50u);
	// 180 s after the last reading unchanged counters give 0.
	updateInterfaceRates(row, sample, 191000);
	EXPECT_EQ(row.inUnicastPacketsRate, 0u);
}

TEST(InterfaceRates, NamesCarryTheirIndexOnce)
{
	struct {
		const char* name;
		uint32_t ifIndex;
		const char* named;
	} cases[] = {
		{"lan", 3, "lan (3)"},
		{"lan (3)", 3, "lan (3)"},
		{"eth\t0\x85", 12, "eth 0  (12)"},
		{"", 1, " (1)"},
	};
	for (const auto& c : cases) {
		SnmpInterface row;
		row.name = c.name;
		row.ifIndex = c.ifIndex;
		nameInterface(row);
		nameInterface(row);
		EXPECT_EQ(row.name, c.named);
	}
}

// A long description (an agent's 4,000 bytes) named with its index keeps
// about its own size, not the double an append would grow it to.
TEST(InterfaceRates, ANamedDescriptionKeepsItsSize)
{
	SnmpInterface row;
	row.name = std::string(4000, 'd');
	row.ifIndex = 17;
	nameInterface(row);
	EXPECT_EQ(row.name.size(), 4005u);
	EXPECT_LT(row.name.capacity(), 4100u);
}

}  // namespace
