// Port MAC control, set switched as the reachability it leaves between
// ports, mirroring, the address table and the table waits that time out.
#include <set>

#include "tests/kernel/switch_fixture.h"

namespace kswitch {
namespace {

using SwitchTablesTest = SwitchTest;

struct LinkCase {
	int link, speed, fullDuplex, txPause, rxPause;
	uint32_t macCtrl;
};

TEST_F(SwitchTablesTest, LinkAdjustWritesMacControlFromTheLinkState)
{
	const LinkCase cases[] = {
		{0, 1000, 1, 1, 1, 0x18200},
		{1, 10, 0, 0, 0, 0x1e201},
		{1, 100, 1, 0, 0, 0x1e207},
		{1, 100, 0, 1, 0, 0x1e225},
		{1, 1000, 0, 0, 1, 0x1e319},
		{1, 1000, 1, 1, 1, 0x1e33b},
	};
	bringUp(userPorts());
	for (const LinkCase& c : cases) {
		kh_switch_port_link(sw, 3, c.link, c.speed, c.fullDuplex, c.txPause, c.rxPause);
		kh_switch_link_adjust(sw, 3);
		EXPECT_EQ(portReg(0x3000, 3), c.macCtrl) << c.link << " " << c.speed << " " << c.fullDuplex;
	}
}

TEST_F(SwitchTablesTest, PortStopForcesTheLinkDownOnlyOnUserPortsWithFlagZero)
{
	kh_gpio_input(8, 1);  // no module: ports 5 and 6 are CPU ports
	bringUp(withSfp());
	chip.setReg(0x3100, 0x1e20b);
	chip.setReg(0x3200, 0x1e20b);
	chip.setReg(0x3500, 0x5e33b);
	kh_switch_port_stop(sw, 1, 0);
	kh_switch_port_stop(sw, 2, 1);
	kh_switch_port_stop(sw, 5, 0);
	EXPECT_EQ(portReg(0x3000, 1), 0x18200u);
	EXPECT_EQ(portReg(0x3000, 2), 0x1e20bu);
	EXPECT_EQ(portReg(0x3000, 5), 0x5e33bu);
}

TEST_F(SwitchTablesTest, FeatureQueryAndMtuLog)
{
	bringUp(withSfp());
	EXPECT_EQ(kh_switch_port_features(sw, 5), 0x17u);
	EXPECT_EQ(kh_switch_port_features(sw, 0), 0u);
	kh_log_clear();
	kh_switch_set_l2mtu(sw, 1598);
	EXPECT_EQ(log(), "switch1: soc_set_l2mtu: 1598\n");
}

TEST_F(SwitchTablesTest, AddressTableEntryIsStaticForOnePortAndRemovable)
{
	bringUp(userPorts());
	const unsigned char mac[6] = {0x00, 0x0c, 0x42, 0x01, 0x02, 0x03};
	kh_switch_fdb_set(sw, 3, 0x1005, mac, 1);
	EXPECT_EQ(chip.reg(0x84), 0x000c4201u);
	EXPECT_EQ(chip.reg(0x88), 0x02031005u);
	EXPECT_EQ(chip.reg(0x8c), 0xff00008cu);
	EXPECT_EQ(chip.reg(0x80), 0x8001u);
	ASSERT_EQ(chip.addresses.size(), 1u);
	EXPECT_EQ(chip.addresses.begin()->second.ports, 0xff00008cu);

	kh_switch_fdb_set(sw, 3, 0x1005, mac, 0);
	EXPECT_EQ(chip.reg(0x8c), 0u);
	EXPECT_TRUE(chip.addresses.empty());
}

// Where frames entering a user port may go: an enabled ACL rule that
// matches the port as source decides; else its port matrix.
std::set<int> reachableFrom(const SwitchChip& chip, int port)
{
	for (const auto& [rule, mask] : chip.aclRuleMasks) {
		auto control = chip.aclRuleControls.find(rule);
		if (control == chip.aclRuleControls.end() || !(control->second.first & 0x80))
			continue;
		for (int pattern = 0; pattern < 32; pattern++) {
			auto p = chip.aclPatterns.find(pattern);
			bool selected = (mask.first >> pattern) & 1;
			if (selected && p != chip.aclPatterns.end() && (p->second.second & 0x80000) &&
				((p->second.second >> 8) & 0xff & (1u << port))) {
				std::set<int> out;
				for (int j = 0; j < 7; j++)
					if ((control->second.first >> 8) & (1u << j))
						out.insert(j);
				return out;
			}
		}
	}
	std::set<int> out;
	uint32_t matrix = (chip.reg(0x2004 + 0x100 * port) >> 16) & 0xff;
	for (int j = 0; j < 7; j++)
		if (j != port && (matrix & (1u << j)))
			out.insert(j);
	return out;
}

struct SwitchedCase {
	uint64_t a, b;
	std::vector<std::set<int>> reach;  // ports 0 to 6
};

TEST_F(SwitchTablesTest, SetSwitchedLeavesTheGroupTalkingAndTheRestIsolated)
{
	const SwitchedCase cases[] = {
		// No group: every port talks to the CPU port its number picks.
		{0x7f, 0, {{6}, {5}, {6}, {5}, {6}, {}, {}}},
		// Ports 1 and 2 switched; the others toward the first CPU port.
		{0x7f, 0x06, {{6}, {2, 5, 6}, {1, 5, 6}, {6}, {6}, {1, 2}, {1, 2}}},
		// Everything switched.
		{0x7f, 0x1f,
			{{1, 2, 3, 4, 5, 6}, {0, 2, 3, 4, 5, 6}, {0, 1, 3, 4, 5, 6}, {0, 1, 2, 4, 5, 6}, {0, 1, 2, 3, 5, 6},
				{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}},
	};
	bringUp(userPorts());
	for (const SwitchedCase& c : cases) {
		kh_log_clear();
		kh_switch_set_switched(sw, 0, c.a, c.b);
		for (int p = 0; p < 7; p++) {
			EXPECT_EQ(reachableFrom(chip, p), c.reach[p]) << "B " << c.b << " port " << p;
		}
		char line[64];
		std::snprintf(line, sizeof line, "switch1-ether1: set switched %llx %llx\n", (unsigned long long)c.a,
			(unsigned long long)c.b);
		EXPECT_EQ(log(), line);
	}
	EXPECT_EQ(chip.flushes, 3);
}

TEST_F(SwitchTablesTest, SetSwitchedChoosesCpuPortsByPortNumberAndLeavesPortsOutsideA)
{
	bringUp(userPorts());
	kh_switch_set_switched(sw, 0, 0x7f, 0x06);
	EXPECT_EQ(kh_switch_port_cpu_choice(sw, 3), 1);  // toward the first CPU port
	EXPECT_EQ(portReg(0x200c, 3) & 0x30, 0x10u);
	EXPECT_EQ(portReg(0x200c, 1) & 0x30, 0u);
	kh_switch_set_switched(sw, 0, 0x01, 0);
	EXPECT_EQ(kh_switch_port_cpu_choice(sw, 3), 2);     // 3 mod 2 picks the second
	EXPECT_EQ(portReg(0x2004, 1) >> 16 & 0xff, 0x66u);  // not in A: its matrix stays
	EXPECT_EQ(portReg(0x2004, 0) >> 16 & 0xff, 0x60u);
}

TEST_F(SwitchTablesTest, SetSwitchedGroupsOnlyWithinEachPortsOwnMask)
{
	bringUp(userPorts());
	kh_switch_port_mask(sw, 1, 0x02);
	kh_switch_set_switched(sw, 0, 0x7f, 0x06);
	EXPECT_EQ(reachableFrom(chip, 1), (std::set<int>{5, 6}));
	EXPECT_EQ(reachableFrom(chip, 2), (std::set<int>{1, 5, 6}));
}

TEST_F(SwitchTablesTest, OperationsBeforeResetOrWithPortsOutOfRangeChangeNothing)
{
	create(userPorts());
	kh_switch_set_switched(sw, 0, 0x7f, 0x06);  // no CPU port yet
	EXPECT_TRUE(chip.directCalls.empty());
	const unsigned char mac[6] = {1, 2, 3, 4, 5, 6};
	kh_switch_fdb_set(sw, 40, 1, mac, 1);
	kh_switch_fdb_set(sw, -1, 1, mac, 1);
	EXPECT_TRUE(chip.directCalls.empty());
	chip.setReg(0x10, 0x5f5f5fe0);
	kh_switch_mirror(sw, 1, -2);  // the first CPU port is not chosen yet
	EXPECT_EQ(chip.reg(0x10) & ~0xfu, 0x5f5f5fe0u);
	EXPECT_EQ(faults(), "");
}

struct MirrorCase {
	int source, target;
	uint32_t forwardBits;
	std::set<int> mirrored;
};

TEST_F(SwitchTablesTest, MirrorSetsSourcesAndTarget)
{
	const MirrorCase cases[] = {
		{2, 3, 0xb, {2}},
		{-2, -2, 0xe, {5, 6}},
		{1, -1, 0x0, {1}},  // off: no target even with a source
		{-1, 4, 0xc, {}},
	};
	bringUp(userPorts());
	for (const MirrorCase& c : cases) {
		kh_switch_mirror(sw, c.source, c.target);
		EXPECT_EQ(chip.reg(0x10) & 0xf, c.forwardBits) << c.source << " " << c.target;
		EXPECT_EQ(chip.reg(0x10) & ~0xfu, 0x5f5f5fe0u);
		for (int p = 0; p < 7; p++) {
			EXPECT_EQ(portReg(0x2004, p) & 0x300, c.mirrored.count(p) ? 0x300u : 0u) << c.source << " port " << p;
		}
	}
}

TEST_F(SwitchTablesTest, BusyBitsThatNeverClearAreLoggedAndTheOperationGoesOn)
{
	bringUp(userPorts());
	chip.aclStuck = true;
	chip.addressStuck = true;
	kh_log_clear();
	unsigned long long before = kh_clock_ns();
	kh_switch_set_switched(sw, 0, 0x7f, 0);
	// One address wait of 20 busy reads 70 ms apart.
	EXPECT_EQ(kh_clock_ns() - before, 20 * 70000000ull);
	std::string lines = log();
	EXPECT_EQ(lines.find("socswitch: addr timeout\n"), 0u) << lines;
	size_t vlanTimeouts = 0;
	for (size_t at = 0; (at = lines.find("socswitch: vlan timeout\n", at)) != std::string::npos; at++)
		vlanTimeouts++;
	EXPECT_EQ(vlanTimeouts, 10u);                                     // two commands for each of the five rules
	EXPECT_EQ(chip.aclRuleControls.at(4).first, 0x80u | 0x40u << 8);  // written all the same

	// The address-table entry write polls without a report.
	kh_log_clear();
	const unsigned char mac[6] = {1, 2, 3, 4, 5, 6};
	kh_switch_fdb_set(sw, 1, 1, mac, 1);
	EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace kswitch
