// The debug operation: one register read and written, and the dump of the
// chip's state with its stopping rules.
#include "tests/kernel/switch_fixture.h"

namespace kswitch {
namespace {

// Gives each test a switch that is created and probed. The full dump below expects zeros in the
// registers it did not set, so probing must not leave values there.
class SwitchDumpTest : public SwitchTest {
protected:
	void SetUp() override
	{
		SwitchTest::SetUp();
		create(userPorts());
		ASSERT_EQ(kh_switch_probe(sw), 0);
	}

	void TearDown() override
	{
		kh_switch_remove(sw);
		SwitchTest::TearDown();
	}

	// The lines of the dump between two markers.
	std::string section(const std::string& from, const std::string& to)
	{
		// The result leaves out both markers and is empty when one of them is not in the log.
		std::string text = log();
		size_t start = text.find(from);
		size_t end = text.find(to, start);
		if (start == std::string::npos || end == std::string::npos)
			return "";
		return text.substr(start + from.size(), end - start - from.size());
	}
};

TEST_F(SwitchDumpTest, NoFlagsDoNothing)
{
	// An address and a value are given all the same, to show that they have no effect without a
	// flag.
	kh_switch_debug(sw, 0, 0x10, 5);
	EXPECT_EQ(log(), "");
	EXPECT_TRUE(chip.batches.empty());
}

TEST_F(SwitchDumpTest, RegisterFlagReadsWritesAndReadsBack)
{
	chip.setReg(0x7d18, 0x76777);
	kh_switch_debug(sw, 0x10, 0x7d18, 0x1);
	EXPECT_EQ(log(), "rd switch reg 00007d18: 00076777\nwr switch reg 00007d18: 00000001\n");
	EXPECT_EQ(chip.reg(0x7d18), 1u);
}

const char kAddressHeader[] = "   # mac-address       ports   ivl fid cvid ac_mat ac_sat age filter my_mac\n";

// An answer with the index in bits 16 and up and the end bit 0x1000 clear: found(4, 4) has control
// word 0x00040000.
SearchStep found(uint32_t index, uint8_t last) { return {index << 16, {0x000c4200u | last, 0x00000001u, 0x10}}; }

struct SearchCase {
	const char* what;
	std::vector<SearchStep> steps;
	size_t lines;
};

TEST_F(SwitchDumpTest, AddressTableDumpStopsAtItsRules)
{
	// The dump ends at the end bit, at an index not above the previous one, and at 0x7ff, and the
	// answer that ends it gets no line. So indexes 3, 7, 7 give two lines, and 2, 0x7ff gives one.
	const SearchCase cases[] = {
		{"end of search", {found(1, 1), found(4, 4), {0x1000 | 9u << 16, {}}}, 2},
		{"index that does not grow", {found(3, 3), found(7, 7), found(7, 8)}, 2},
		{"index that falls back", {found(3, 3), found(2, 2)}, 1},
		{"last index", {found(2, 2), found(0x7ff, 9)}, 1},
		{"empty table", {{0x1000, {}}}, 0},
	};
	for (const SearchCase& c : cases) {
		// section() takes the first header it finds, so the dump of the previous case has to go.
		kh_log_clear();
		chip.scriptedSearch = c.steps;
		kh_switch_debug(sw, 8, 0, 0);
		std::string lines = section(kAddressHeader, "acl patterns:\n");
		EXPECT_EQ(size_t(std::count(lines.begin(), lines.end(), '\n')), c.lines) << c.what << "\n" << lines;
		// An answer left over would mean that the dump stopped too early.
		EXPECT_TRUE(chip.scriptedSearch.empty()) << c.what;
	}
}

TEST_F(SwitchDumpTest, DumpOfAChipWithAFewEntries)
{
	// The first and second of these show in the single-register lines, the other two in row 2 of
	// the port table: 0x2204 is 0x2000 + 0x100 * 2 + 4, and 0x7a60 is 0x7a50 + 8 * 2.
	chip.setReg(0x0010, 0x5f5f5fe0);
	chip.setReg(0x7804, 0x120c0);
	chip.setReg(0x2204, 0x600400);
	chip.setReg(0x7a60, 0xabc);
	// VLAN 1: valid, ports 0, 1 and 6, fid 2, tags of port 0 and 6 set.
	chip.vlans[1] = {0x88431025, 0x00051003};
	// Bit 0 of the first word is the valid bit and the next three are the fid: VLAN 1 ends in 5,
	// binary 0101, so it is valid with fid 2. Here the ports 0x43 are set but bit 0 is clear.
	chip.vlans[2] = {0x00430000, 0};  // not valid: no line
	// 0x0203 ends the MAC address; 0x9005 is ivl 1, fid 1, cvid 5. In the third word 0xff is the
	// age, and 0x8c shifted right by 4 gives port 3. ctrlBits 0x0300 shows as ac_mat 3.
	chip.addresses[5] = {0x000c4201, 0x02039005, 0xff00008c, 0x0300};
	chip.aclPatterns[2] = {0x00ff0800, 0x00080403};
	chip.aclPatterns[3] = {0x00ff0800, 0x00000400};  // not enabled: no line
	chip.aclRuleMasks[2] = {0x4, 0};
	// 0x4080 holds port_en in bit 7 and the ports from bit 8 on: 0x40 is port 6, printed as
	// 1000000.
	chip.aclRuleControls[2] = {0x4080, 0};
	chip.aclRuleMasks[3] = {0, 0};  // all four words zero: no line
	chip.setPhy(0, 1, 0x796d);
	chip.setPhy(7, 31, 0xbeef);
	kh_switch_debug(sw, 8, 0, 0);

	std::string zeros32;
	for (int r = 0; r < 32; r++)
		zeros32 += "0000 ";
	std::string phy0 = zeros32, phy7 = zeros32;
	// Each register takes five characters, so register r starts at 5 * r.
	phy0.replace(5, 4, "796d");
	phy7.replace(31 * 5, 4, "beef");
	std::string regs = "regs:   ";
	for (int r = 0; r < 32; r++) {
		char col[8];
		std::snprintf(col, sizeof col, "r%02d  ", r);
		regs += col;
	}
	std::string phys = regs + "\n" + "phy 00: " + phy0 + "\n";
	for (int p = 1; p < 7; p++)
		phys += "phy 0" + std::to_string(p) + ": " + zeros32 + "\n";
	phys += "phy 07: " + phy7 + "\n";

	// The whole log is compared, so order and spacing count. The address and VLAN command
	// registers read zero because they are dumped before the table walks, which leave values in
	// them.
	const std::string expected =
		"ARL_GLOBAL_CTRL:\t00000000\n"
		"MAC_FW_CTRL:\t\t5f5f5fe0\n"
		"IGMP_SNOOP_CTRL:\t00000000\n"
		"USER_PRIO_WEIGHT:\t00000000\n"
		"USER_PRIO_EG_MAP1:\t00000000\n"
		"USER_PRIO_EG_MAP2:\t00000000\n"
		"ADDR_TABLE_CTRL:\t00000000\n"
		"ADDR_TABLE_DATA1:\t00000000\n"
		"ADDR_TABLE_DATA2:\t00000000\n"
		"VLAN_ACL_CTRL:\t\t00000000\n"
		"VLAN_ACL_DATA1:\t\t00000000\n"
		"VLAN_ACL_DATA2:\t\t00000000\n"
		"ADDR_AGE_CTRL:\t\t00000000\n"
		"EG_RATE_LIM_PT0:\t00000000\n"
		"GLOBAL_EG_RATE_LIM_CTRL:00000000\n"
		"IG_RATE_LIM_PT0:\t00000000\n"
		"FREE_PAGE_LINK_COUNT:\t00000000\n"
		"GLOBAL_FLOW_CTRL0:\t00000000\n"
		"GLOBAL_IG_RATE_CTRL:\t00000000\n"
		"# ctrl0    ctrl     ctrl8    ctrlc    vlan_ctrl port_vid port_svid bcast_storm_ctrl mac_ctrl mac_stat "
		"mac_14   7a50     7a54\n"
		"0 00000000 00000000 00000000 00000000 00000000  00000000  00000000 00000000         00000000 00000000 "
		"00000000 00000000 00000000\n"
		"1 00000000 00000000 00000000 00000000 00000000  00000000  00000000 00000000         00000000 00000000 "
		"00000000 00000000 00000000\n"
		"2 00000000 00600400 00000000 00000000 00000000  00000000  00000000 00000000         00000000 00000000 "
		"00000000 00000abc 00000000\n"
		"3 00000000 00000000 00000000 00000000 00000000  00000000  00000000 00000000         00000000 00000000 "
		"00000000 00000000 00000000\n"
		"4 00000000 00000000 00000000 00000000 00000000  00000000  00000000 00000000         00000000 00000000 "
		"00000000 00000000 00000000\n"
		"5 00000000 00000000 00000000 00000000 00000000  00000000  00000000 00000000         00000000 00000000 "
		"00000000 00000000 00000000\n"
		"6 00000000 00000000 00000000 00000000 00000000  00000000  00000000 00000000         00000000 00000000 "
		"00000000 00000000 00000000\n"
		"LOOP_DET_CTRL:\t00000000\n"
		"SYS_MAC_CTRL0:\t00000000\n"
		"SYS_MAC_CTRL1:\t00000000\n"
		"SYS_CTRL:\t00000000\n"
		"SYS_INT_STS:\t00000000\n"
		"HW_TRAP_STAT:\t00000000\n"
		"MOD_HW_TRAP_STAT:000120c0\n"
		"LED_EN:\t\t00000000\n"
		"LED_IO_MODE:\t00000000\n"
		" vid port_stag ivl_mac eg_con vtag_en copy_pri user_pri port_mem s_tag1 fid s_tag2 p0 p1 p2 p3 p4 p5 p6\n"
		"   1:        1       0      0       0        1        0  1000011    258   2      5  3  0  0  0  0  0  1\n"
		"   # mac-address       ports   ivl fid cvid ac_mat ac_sat age filter my_mac\n"
		"   5 00:0c:42:01:02:03 0001000   1   1    5      3      0 255      0      0\n"
		"acl patterns:\n"
		" # mask data ofst_tp src_pts offset cmp_sel\n"
		" 2 00ff 0800       0 0000100      1       1\n"
		"acl rules:\n"
		" # pattern mask  mang int cnt cnt_idx vlan_port_en da_swap sa_swap ppp_rm lky_vlan eg_tag    port port_en "
		"pri_user mir port_fw\n"
		" 2 0000000000000004 0   0   0       0            0       0       0      0        0      0 1000000       1  "
		"      0   0       0\n" +
		phys;
	EXPECT_EQ(log(), expected);
	EXPECT_EQ(faults(), "");
}

}  // namespace
}  // namespace kswitch
