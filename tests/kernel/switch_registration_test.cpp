// Loading and unloading the switch module, and how its register accesses
// are framed on MDIO before and after probe.
#include "tests/kernel/switch_fixture.h"

namespace kswitch {
namespace {

using SwitchRegistrationTest = SwitchTest;

// The empty faults() at the end covers the unload too, so a module that left something registered
// or freed it twice would show up there.
TEST_F(SwitchRegistrationTest, LoadRegistersTheTypeAndUnloadGivesItBack)
{
	EXPECT_EQ(kh_switch_types_registered(), 1);
	EXPECT_NE(kh_symbol("soc_mac_xmit_fast"), nullptr);
	kh_module_unload("socswitch");
	EXPECT_EQ(kh_switch_types_registered(), 0);
	EXPECT_EQ(faults(), "");
}

TEST_F(SwitchRegistrationTest, RefusedRegistrationStillLoadsAndIsNotUnregistered)
{
	kh_module_unload("socswitch");
	// The first register_switch_type call fails with -12, yet loading still returns 0. The unload
	// that follows must therefore know that no type was registered and skip giving one back.
	kh_fail_nth("register_switch_type", 1);
	EXPECT_EQ(kh_module_load("socswitch"), 0);
	EXPECT_EQ(kh_switch_types_registered(), 0);
	kh_module_unload("socswitch");
	EXPECT_EQ(faults(), "");
	EXPECT_NE(log().find("socswitch: switch type not registered: -12\n"), std::string::npos) << log();
}

TEST_F(SwitchRegistrationTest, BeforeProbeEachAccessIsThreeDirectCalls)
{
	create(userPorts());
	chip.setReg(0x7804, 0x12345678);
	EXPECT_EQ(kh_switch_reg_read(sw, 0x7804), 0x12345678u);
	kh_switch_reg_write(sw, 0x3100, 0xabcd0123);
	EXPECT_EQ(chip.reg(0x3100), 0xabcd0123u);

	// An address splits into a page, a register and two halves. For 0x7804 the page is 0x7804 >> 6
	// = 0x1e0, written to register 31; the low half sits at (0x7804 >> 2) & 0xf = 1 and the high
	// half at 16. The page has to come first, since it selects what the next two calls reach.
	const std::vector<MdioCall> expected = {
		{true, 31, 31, 0x7804 >> 6},
		{false, 31, (0x7804 >> 2) & 0xf, 0},
		{false, 31, 16, 0},
		{true, 31, 31, 0x3100 >> 6},
		{true, 31, (0x3100 >> 2) & 0xf, 0x0123},
		{true, 31, 16, 0xabcd},
	};
	// The loop below indexes directCalls by the expected size, so a wrong count has to stop the
	// test here.
	ASSERT_EQ(chip.directCalls.size(), expected.size());
	for (size_t i = 0; i < expected.size(); i++) {
		EXPECT_EQ(chip.directCalls[i].write, expected[i].write) << i;
		EXPECT_EQ(chip.directCalls[i].phy, expected[i].phy) << i;
		EXPECT_EQ(chip.directCalls[i].reg, expected[i].reg) << i;
		EXPECT_EQ(chip.directCalls[i].value, expected[i].value) << i;
	}
	EXPECT_TRUE(chip.batches.empty());
}

TEST_F(SwitchRegistrationTest, AfterProbeEachAccessIsOneBatchWithItsEndMarker)
{
	create(userPorts());
	ASSERT_EQ(kh_switch_probe(sw), 0);
	chip.setReg(0x2104, 0x00ff0400);
	EXPECT_EQ(kh_switch_reg_read(sw, 0x2104), 0x00ff0400u);
	kh_switch_reg_write(sw, 0x2104, 0x12345678);

	// Control words: PHY 31 in bits 3-7 (0xf8), bit 2 for a read, bit 0 ends.
	ASSERT_EQ(chip.batches.size(), 2u);
	// For 0x2104 the page is 0x84 and the low-half register 1. In the read batch the values 0x0400
	// and 0x00ff are the two halves of the result, low half first.
	const std::vector<MdioEntry> read = {{0xf8, 31, 0x2104 >> 6}, {0xfc, 1, 0x0400}, {0xfc, 16, 0x00ff}, {0x1, 0, 0}};
	const std::vector<MdioEntry> write = {{0xf8, 31, 0x2104 >> 6}, {0xf8, 1, 0x5678}, {0xf8, 16, 0x1234}, {0x1, 0, 0}};
	for (const auto& [got, want] : {std::pair{chip.batches[0], read}, std::pair{chip.batches[1], write}}) {
		ASSERT_EQ(got.size(), want.size());
		for (size_t i = 0; i < want.size(); i++) {
			EXPECT_EQ(got[i].ctrl, want[i].ctrl) << i;
			EXPECT_EQ(got[i].reg, want[i].reg) << i;
			EXPECT_EQ(got[i].value, want[i].value) << i;
		}
	}
	EXPECT_TRUE(chip.directCalls.empty());
	kh_switch_remove(sw);
	// Remove must give back the memory that probe allocated.
	EXPECT_EQ(kh_live_blocks(), 0u);
}

TEST_F(SwitchRegistrationTest, CounterRefreshIsTheLargestBatchAndStaysInBounds)
{
	create(userPorts());
	ASSERT_EQ(kh_switch_probe(sw), 0);
	kh_set_jiffies(1000);
	kh_switch_update_stats(sw);
	ASSERT_EQ(chip.batches.size(), 7u);  // one per switch port
	for (const auto& batch : chip.batches) {
		EXPECT_EQ(batch.size(), 112u);  // 37 reads of three entries and the end marker
		EXPECT_EQ(faults(), "");
	}
	kh_switch_remove(sw);
}

TEST_F(SwitchRegistrationTest, ProbeWithoutMemoryFailsAndKeepsDirectAccess)
{
	create(userPorts());
	kh_fail_nth("alloc", 1);
	EXPECT_EQ(kh_switch_probe(sw), -12);
	EXPECT_FALSE(state().has_private_data);
	// The failed probe leaves the unbatched path in use: one page write and two half reads make
	// the three calls.
	kh_switch_reg_read(sw, 0x10);
	EXPECT_EQ(chip.directCalls.size(), 3u);
	kh_switch_remove(sw);  // nothing to undo
	EXPECT_EQ(faults(), "");
}

}  // namespace
}  // namespace kswitch
