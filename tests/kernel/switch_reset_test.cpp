// Reset of the switch for each board: the CPU-port choice, the core's
// reset on the virtual clock, and the chip state it leaves behind.
#include "tests/kernel/switch_fixture.h"

#include "platform/kernel/harness.h"

namespace kswitch {
namespace {

using SwitchResetTest = SwitchTest;

// None means a configuration without a cage. Present and Absent use the same cage configuration
// and differ only in the level put on GPIO 8.
enum class Sfp { None, Present, Absent };

struct ResetCase {
	int machtype;
	Sfp sfp;
	int cpuPorts;
	const char* moduleLog;  // "" without a cage
};

// Two CPU ports are expected unless the board is 100 or 103, or a module sits in the cage. A
// module needs port 5, which would otherwise be the second CPU port.
const ResetCase kResetCases[] = {
	{kMachTwoCpuPorts, Sfp::None, 2, ""},
	{kMachOneCpuPort, Sfp::None, 1, ""},
	{kMachPortLeds, Sfp::None, 2, ""},
	{kMachOneCpuPortToo, Sfp::None, 1, ""},
	{kMachTwoCpuPorts, Sfp::Present, 1, "switch1: has_module 1\n"},
	{kMachTwoCpuPorts, Sfp::Absent, 2, "switch1: has_module 0\n"},
	{kMachOneCpuPort, Sfp::Absent, 1, "switch1: has_module 0\n"},
};

// The resulting chip state follows from the CPU-port count and the ports.
void expectChipState(const SwitchChip& chip, int cpuPorts, const std::vector<int>& userPorts, uint32_t userMask = 0x1f)
{
	// Mask 0x60 is ports 5 and 6, and 0x40 is port 6 alone. The forward mask takes in port 6 only,
	// even with two CPU ports: user mask 0x1f gives 0x5f, so register 0x0010 must read 0x5f5f5fe0.
	uint32_t cpuMask = cpuPorts == 2 ? 0x60 : 0x40;
	uint32_t forward = 0x40 | userMask;
	EXPECT_EQ(chip.reg(0x3600), 0x5e33bu);
	if (cpuPorts == 2) {
		EXPECT_EQ(chip.reg(0x3500), 0x5e33bu);
	}
	EXPECT_EQ(chip.reg(0x7804), cpuPorts == 1 ? 0x120c0u : 0x12080u);
	EXPECT_EQ(chip.reg(0x0010), forward << 24 | forward << 16 | forward << 8 | 0xe0);  // CPU port 6
	EXPECT_EQ(chip.reg(0x30e0), 0xbu);
	EXPECT_EQ(chip.reg(0x7000), 3u);
	// With one CPU port the list holds 6 twice, which keeps port 5 from being checked as a CPU
	// port. The user mask here is the configured one, so it still contains port 5 when an empty
	// cage leaves that port to the CPU.
	for (int p : {6, cpuPorts == 2 ? 5 : 6}) {
		EXPECT_EQ(chip.reg(0x2004 + 0x100 * p), userMask << 16 | 0x400) << p;
		EXPECT_EQ(chip.reg(0x2010 + 0x100 * p), 0x81000120u) << p;
	}
	for (int p : userPorts) {
		uint32_t bit = 1u << p;
		// With two CPU ports, odd user ports go to port 5 and even ones to port 6; with one, all
		// go to port 6.
		int cpu = (cpuPorts == 2 && p % 2) ? 5 : 6;
		EXPECT_EQ(chip.reg(0x2004 + 0x100 * p), cpuMask << 16 | 0x400) << p;
		EXPECT_EQ(chip.reg(0x2010 + 0x100 * p), 0x81000100u) << p;
		EXPECT_EQ(chip.reg(0x2014 + 0x100 * p), 0x10001u) << p;
		EXPECT_EQ(chip.reg(0x3000 + 0x100 * p), 0x18200u) << p;
		EXPECT_EQ(chip.reg(0x200c + 0x100 * p) & 0x30, 0x10u) << p;
		EXPECT_EQ(chip.phy(p, 0), 0x800) << p;  // powered down
		EXPECT_EQ(chip.mmd(p, 7, 0x3c), 0) << p;
		EXPECT_EQ(chip.mmd(p, 31, 0x27b), 0x1177) << p;
		// Each user port has its own pattern and rule, both numbered by the port. For port 3 with
		// two CPU ports the pattern is 0x80800, the rule selects only pattern 3 (mask 0x8), and
		// the control word is 0x2080: 0x80 enables the rule and 0x20 << 8 sends to port 5.
		EXPECT_EQ(chip.aclPatterns.at(p), std::make_pair(0u, bit << 8 | 0x80000)) << p;
		EXPECT_EQ(chip.aclRuleMasks.at(p), std::make_pair(bit, 0u)) << p;
		EXPECT_EQ(chip.aclRuleControls.at(p), std::make_pair(1u << 7 | (1u << cpu) << 8, 0u)) << p;
	}
}

TEST_F(SwitchResetTest, EachBoardGetsItsCpuPortsAndChipState)
{
	for (const ResetCase& c : kResetCases) {
		SCOPED_TRACE(testing::Message() << "machine " << c.machtype << " sfp " << int(c.sfp));
		// Null only in the first round. Later rounds destroy the switch that the previous one has
		// already removed, and TearDown destroys the last.
		if (sw)
			kh_switch_destroy(sw);
		chip.powerUp();
		kh_log_clear();
		// The module-detect line is active low: 0 means a module is in the cage.
		kh_gpio_input(8, c.sfp == Sfp::Present ? 0 : 1);
		bringUp(c.sfp == Sfp::None ? userPorts() : withSfp(), c.machtype);
		std::string expectedLog = std::string(
									  c.sfp == Sfp::None ? "switch1: soc_reset 5\n" : "switch1: soc_reset 6\n") +
			c.moduleLog + "switch1: cpu_port_count " + std::to_string(c.cpuPorts) + "\n";
		std::string lines = log();
		// A line probe already holds gives a logged refusal in between.
		size_t refused = lines.find("switch1: gpio_request 8: -16\n");
		// Probe keeps GPIO 8 when there is a cage, so the request made by reset is refused with
		// -16. Cutting that line out lets one expected text serve every case.
		if (refused != std::string::npos)
			lines.erase(refused, std::string("switch1: gpio_request 8: -16\n").size());
		// Only the start of the log is compared; whatever reset logs after the CPU-port count is
		// left open.
		EXPECT_EQ(lines.substr(0, expectedLog.size()), expectedLog);

		kh_switch_state s = state();
		EXPECT_EQ(s.cpu_port_count, c.cpuPorts);
		EXPECT_EQ(s.configured_cpu_ports, c.cpuPorts);
		EXPECT_EQ(s.cpu_port[0], 6);
		EXPECT_EQ(s.cpu_port[1], c.cpuPorts == 2 ? 5 : -1);
		EXPECT_EQ(s.cpu_port_mask, c.cpuPorts == 2 ? 0x60u : 0x40u);
		EXPECT_EQ(s.cpu_record_of[6], 0);
		if (c.cpuPorts == 2) {
			EXPECT_EQ(s.cpu_record_of[5], 1);
		}
		// Port 5 is a user port when there is a cage and only one CPU port, even if the cage is
		// empty, as on board 100. With two CPU ports it belongs to the CPU.
		bool sfpIsUserPort = c.sfp != Sfp::None && c.cpuPorts == 1;
		std::vector<int> user = {0, 1, 2, 3, 4};
		if (sfpIsUserPort)
			user.push_back(5);
		expectChipState(chip, c.cpuPorts, user, c.sfp == Sfp::None ? 0x1f : 0x3f);
		for (int p : user) {
			// The choice counts from 1: with two CPU ports, port 3 gives 3 % 2 + 1 = 2 and port 4
			// gives 1.
			EXPECT_EQ(kh_switch_port_cpu_choice(sw, p), p % c.cpuPorts + 1) << p;
		}
		if (c.sfp != Sfp::None) {
			EXPECT_EQ(s.sfp_word, 7u);
			// The frame engine's counter ids and 61 to 64.
			EXPECT_EQ(s.sfp_supported[0],
				(1ull << 16 | 1ull << 44 | 1ull << 15 | 1ull << 3 | 1ull << 5 | 1ull << 14 | 1ull << 1 | 1ull << 53 |
					1ull << 29 | 1ull << 52 | 7ull << 61));
			// Id 64 does not fit in the first word, where 7 << 61 covers 61 to 63, so it becomes
			// bit 0 of the second.
			EXPECT_EQ(s.sfp_supported[1], 1ull);
		}
		kh_switch_remove(sw);
	}
	EXPECT_EQ(faults(), "");
}

TEST_F(SwitchResetTest, TheModuleDetectLineOfProbeIsNotTakenAwayByReset)
{
	kh_gpio_input(8, 0);
	bringUp(withSfp());
	// Probe holds the line; reset could not take it and must not free it.
	EXPECT_NE(log().find("switch1: gpio_request 8: -16\n"), std::string::npos) << log();
	EXPECT_TRUE(kh_gpio_is_requested(8));
	EXPECT_EQ(state().cpu_port_count, 1);
	kh_switch_remove(sw);
	EXPECT_FALSE(kh_gpio_is_requested(8));
	EXPECT_EQ(faults(), "");
}

TEST_F(SwitchResetTest, CoreResetBitIsHeldForAMillisecondThenPadsAreCleared)
{
	sysctl->regs = {{0x14, 0xffff}, {0x58, 0x3f}, {0x60, 0xffff}, {0x34, 0x1}};
	bringUp(userPorts());
	EXPECT_EQ(sysctl->resetHeldNs, 1000000u);
	// The seeded values show that only the intended bits change. Register 0x34 goes from 0x1 to
	// 0x5 and back, keeping bit 0, and 0x14 is cleared in two steps, 0xffff to 0xcfff to 0x0fff.
	// The list fixes the order as well: the reset is released before any pad is touched.
	const std::vector<std::pair<uint32_t, uint32_t>> writes = {{0x34, 0x5}, {0x34, 0x1}, {0x58, 0x0f}, {0x60, 0x8fff},
		{0x14, 0xcfff}, {0x14, 0x0fff}};
	EXPECT_EQ(sysctl->writes, writes);
	EXPECT_EQ(faults(), "");
}

TEST_F(SwitchResetTest, CoreClockModesGoThroughThePhysMmdOrOneRegister)
{
	for (uint32_t mode : {2u, 3u, 4u, 5u, 6u}) {
		if (sw)
			kh_switch_destroy(sw);
		chip.powerUp();
		// The mode sits from bit 6 up, so mode 3 is 0xc0. Modes 3 to 5 take the MMD path; 2 and 6,
		// just outside that range, take the single register write.
		sysctl->regs[0x10] = mode << 6;
		bringUp(userPorts());
		bool mmd = mode >= 3 && mode <= 5;
		EXPECT_EQ(chip.mmd(0, 31, 0x410), mmd ? 1 : -1) << mode;
		EXPECT_EQ(chip.mmd(0, 31, 0x40d), mmd ? 0x2820 : -1) << mode;
		EXPECT_EQ(chip.mmd(0, 31, 0x40e), mmd ? 0x119 : -1) << mode;
		// A plain write of 1 to PHY 0's register 14, not the data step of an MMD write.
		int plainWrites = 0;
		// An MMD access writes register 13 before each use of register 14, so a write to 14 counts
		// as plain only if the call before it was not to 13. The loop starts at 1 because it looks
		// back one call.
		for (size_t i = 1; i < chip.directCalls.size(); i++) {
			const MdioCall& c = chip.directCalls[i];
			const MdioCall& before = chip.directCalls[i - 1];
			plainWrites += c.write && c.phy == 0 && c.reg == 14 && c.value == 1 &&
				!(before.phy == 0 && before.reg == 13);
		}
		EXPECT_EQ(plainWrites, mmd ? 0 : 1) << mode;
		kh_switch_remove(sw);
	}
}

TEST_F(SwitchResetTest, RegisterAccessTimeIsLoggedFromTheCycleCounter)
{
	chip.accessNs = 10000;  // each batch takes 10 us of virtual time
	bringUp(userPorts());
	EXPECT_NE(log().find("switch1: reg access: 10000ns\n"), std::string::npos) << log();
}

TEST_F(SwitchResetTest, ListOrderDifferentFromPortNumbersFollowsThePortNumber)
{
	// Port 3 stands at index 0 and port 0 at index 1, so choosing by list position would swap
	// their CPU ports.
	bringUp(userPorts({3, 0, 4, 1, 2}));
	expectChipState(chip, 2, {3, 0, 4, 1, 2});
	for (int p = 0; p < 5; p++) {
		EXPECT_EQ(kh_switch_port_cpu_choice(sw, p), p % 2 + 1) << p;
	}
}

TEST_F(SwitchResetTest, GlobalSetUpRegisters)
{
	// The starting values show which bits are kept: 0x5 becomes 0x6, with bit 2 untouched, and
	// 0xc0000000 loses only bit 30.
	chip.setReg(0x7830, 0x5);
	chip.setReg(0x7a40, 0xc0000000);
	bringUp(userPorts());
	EXPECT_EQ(chip.reg(0x7830), 0x6u);
	EXPECT_EQ(chip.reg(0x7a40), 0x80000000u);
	EXPECT_EQ(chip.reg(0x7a78), 0x855u);
	EXPECT_EQ(chip.reg(0x7b00), 0x102u);
	EXPECT_EQ(chip.reg(0x7b04), 0x10u);
	for (uint32_t r = 0x7a54; r <= 0x7a7c; r += 8) {
		EXPECT_EQ(chip.reg(r), 0x44u) << std::hex << r;
	}
}

TEST_F(SwitchResetTest, PortLedsAreSwitchedOffOnlyOnTheBoardThatHasThem)
{
	bringUp(userPorts(), kMachPortLeds);
	EXPECT_EQ(chip.reg(0x7d04), 0u);
	// The value 0 alone would not prove a write, so the model is asked whether one happened.
	EXPECT_TRUE(chip.written(0x7d04));
	EXPECT_EQ(chip.reg(0x7d10), 0x77777u);
	EXPECT_EQ(chip.reg(0x7d14), 0x77777u);
	// Bit 12 is clear here, unlike in the two registers above, because the LED on that bit is
	// inverted and is dark at 0.
	EXPECT_EQ(chip.reg(0x7d18), 0x76777u);
	kh_switch_remove(sw);
	kh_switch_destroy(sw);

	// The model has to forget the first board's writes, or the written() checks below would see
	// them.
	chip.powerUp();
	bringUp(userPorts(), kMachTwoCpuPorts);
	for (uint32_t r : {0x7d04u, 0x7d10u, 0x7d14u, 0x7d18u}) {
		EXPECT_FALSE(chip.written(r)) << std::hex << r;
	}
}

}  // namespace
}  // namespace kswitch
