// Counter refresh: MIB deltas across a 32-bit wrap, the throttle, the
// CPU-port records, and the SFP port's frame-engine counters.
#include <set>

#include "tests/kernel/switch_fixture.h"

namespace kswitch {
namespace {

constexpr int kTxUnicast = 55;   // MIB entry 0
constexpr int kRxBytes = 44;     // MIB entry 26
// Unlike the two ids above, this is a MIB entry number, for setMib().
constexpr int kRxFiltered = 25;  // entry 25 has no id: never read

using SwitchCountersTest = SwitchTest;

TEST_F(SwitchCountersTest, DeltasAddUpAcrossAThirtyTwoBitWrap)
{
	bringUp(userPorts());
	chip.setMib(3, 0, 100);
	chip.setMib(3, 26, 0xfffffff0u);
	kh_set_jiffies(1000);
	kh_switch_update_stats(sw);
	EXPECT_EQ(kh_switch_port_counter(sw, 3, kTxUnicast), 100u);
	EXPECT_EQ(kh_switch_port_counter(sw, 3, kRxBytes), 0xfffffff0u);

	chip.setMib(3, 0, 130);
	// 0x10 - 0xfffffff0 is 0x20 modulo 2^32, which takes the 64-bit total to 0x100000010. Jiffy
	// 1091 is the first at which a refresh reads the MIB again.
	chip.setMib(3, 26, 0x10);  // wrapped
	kh_set_jiffies(1091);
	kh_switch_update_stats(sw);
	EXPECT_EQ(kh_switch_port_counter(sw, 3, kTxUnicast), 130u);
	EXPECT_EQ(kh_switch_port_counter(sw, 3, kRxBytes), 0x100000010ull);
}

TEST_F(SwitchCountersTest, EachMibEntryCountsIntoItsId)
{
	// Per MIB entry the framework's counter id, -1 for the entries without.
	const int ids[47] = {55, 57, 52, 19, 17, 30, 33, 32, 35, 36, 31, 18, 21, 22, 23, 24, 25, 26, 29, -1, -1, -1, -1, -1,
		51, -1, 44, 2, 0, 4, 3, 5, 6, 14, 50, 1, 7, 8, 9, 10, 11, 12, 16, -1, -1, -1, -1};
	bringUp(userPorts());
	// Each entry gets its own value, so a count that lands under a wrong id shows which entry it
	// came from: id 33 must hold 1006, from entry 6.
	for (int entry = 0; entry < 47; entry++)
		chip.setMib(2, entry, 1000 + entry);
	// The first refresh is not throttled, even at jiffy 1.
	kh_set_jiffies(1);
	kh_switch_update_stats(sw);
	for (int entry = 0; entry < 47; entry++) {
		if (ids[entry] >= 0) {
			EXPECT_EQ(kh_switch_port_counter(sw, 2, ids[entry]), 1000u + entry) << entry;
		}
	}
}

TEST_F(SwitchCountersTest, RefreshesWithinNinetyJiffiesReadTheMibOnce)
{
	bringUp(userPorts());
	chip.setMib(1, 0, 5);
	kh_set_jiffies(500);
	kh_switch_update_stats(sw);
	size_t batches = chip.batches.size();
	chip.setMib(1, 0, 9);
	// 590 is exactly 90 after the last read and still throttled; 591 reads again and adds the
	// delta of 4 to 5.
	for (unsigned long j : {500ul, 550ul, 590ul}) {
		kh_set_jiffies(j);
		kh_switch_update_stats(sw);
	}
	EXPECT_EQ(chip.batches.size(), batches);
	EXPECT_EQ(kh_switch_port_counter(sw, 1, kTxUnicast), 5u);
	kh_set_jiffies(591);
	kh_switch_update_stats(sw);
	EXPECT_EQ(kh_switch_port_counter(sw, 1, kTxUnicast), 9u);
}

TEST_F(SwitchCountersTest, CpuPortsCountIntoTheirRecords)
{
	bringUp(userPorts());  // two CPU ports: 6 in record 0, 5 in record 1
	chip.setMib(6, 0, 11);
	chip.setMib(5, 0, 22);
	chip.setMib(5, 26, 33);
	chip.setMib(4, 0, 44);
	kh_set_jiffies(1);
	kh_switch_update_stats(sw);
	EXPECT_EQ(kh_switch_cpu_counter(sw, 0, kTxUnicast), 11u);
	EXPECT_EQ(kh_switch_cpu_counter(sw, 1, kTxUnicast), 22u);
	EXPECT_EQ(kh_switch_cpu_counter(sw, 1, kRxBytes), 33u);
	EXPECT_EQ(kh_switch_port_counter(sw, 4, kTxUnicast), 44u);
	chip.setMib(5, 0, 25);
	kh_set_jiffies(100);
	kh_switch_update_stats(sw);
	EXPECT_EQ(kh_switch_cpu_counter(sw, 1, kTxUnicast), 25u);
}

TEST_F(SwitchCountersTest, OnlyEntriesWithAnIdAreReadAndSkippedDevicesAreLeftAlone)
{
	bringUp(userPorts());
	kh_switch_port_dev_flags(sw, 2, 4);
	chip.setMib(2, 0, 70);
	chip.setMib(3, kRxFiltered, 70);
	// Drops the batches of the bring-up, so that what remains is one batch for each of the ports 0
	// to 6 except port 2.
	chip.batches.clear();
	kh_set_jiffies(1);
	kh_switch_update_stats(sw);
	EXPECT_EQ(chip.batches.size(), 6u);  // port 2 is skipped
	EXPECT_EQ(kh_switch_port_counter(sw, 2, kTxUnicast), 0u);
	// The registers read, from each group of page, low half and high half.
	std::set<uint32_t> read;
	// Entries come in threes: the page written, then the low half and the high half read. Page
	// 0x10c with register 0 gives 0x4300, entry 0 of port 3. The bound i + 2 leaves out the
	// closing entry.
	for (const auto& batch : chip.batches)
		for (size_t i = 0; i + 2 < batch.size(); i += 3)
			read.insert(uint32_t(batch[i].value) << 6 | uint32_t(batch[i + 1].reg) << 2);
	// 19 + 1 + 17 entries have an id, which makes 37 for each of six ports.
	EXPECT_EQ(read.size(), 6u * 37);
	for (int entry = 0; entry < 47; entry++) {
		bool hasId = entry < 19 || entry == 24 || (entry >= 26 && entry <= 42);
		EXPECT_EQ(read.count(0x4300 + 4 * entry), hasId ? 1u : 0u) << entry;
	}
}

TEST_F(SwitchCountersTest, SfpPortAddsTheFrameEngineCountersThemselves)
{
	kh_gpio_input(8, 1);
	bringUp(withSfp());
	frameEngine->counters[0] = 1000;  // id 16
	frameEngine->counters[2] = 5;     // id 44
	frameEngine->counters[9] = 3;     // id 1
	frameEngine->counters[1] = 77;    // no id
	frameEngine->counters[16] = 99;   // read, not used
	// The counters stay the same between two refreshes 190 jiffies apart, yet the totals double:
	// the readings are added as they are, with no delta taken.
	kh_set_jiffies(10);
	kh_switch_update_stats(sw);
	kh_set_jiffies(200);
	kh_switch_update_stats(sw);
	EXPECT_EQ(kh_switch_port_counter(sw, 5, 16), 2000u);
	EXPECT_EQ(kh_switch_port_counter(sw, 5, 44), 10u);
	EXPECT_EQ(kh_switch_port_counter(sw, 5, 1), 6u);
	// Record 1 gets nothing here, although port 5 counts into it in the setup with two CPU ports.
	EXPECT_EQ(kh_switch_cpu_counter(sw, 1, 16), 0u);
	EXPECT_EQ(faults(), "");
}

TEST_F(SwitchCountersTest, NothingIsReadBeforeProbe)
{
	create(userPorts());
	kh_set_jiffies(1000);
	kh_switch_update_stats(sw);
	EXPECT_TRUE(chip.directCalls.empty());
	EXPECT_TRUE(chip.batches.empty());
}

}  // namespace
}  // namespace kswitch
