// The SFP cage: probe's wiring and remove's undoing, the PHY operations
// with module insert and removal, and the port LEDs.
#include <cstring>

#include "platform/kernel/harness.h"
#include "tests/kernel/switch_fixture.h"

namespace kswitch {
namespace {

constexpr int kSfp = 5;

// The platform data that probe registers is read through this struct, so field order and sizes
// must match the module's own layout.
struct I2cGpioData {
	unsigned sda, scl;
	int udelay, timeout;
	unsigned flags;
};

using SwitchSfpTest = SwitchTest;

TEST_F(SwitchSfpTest, ProbeWiresTheCageAndRemoveGivesEverythingBack)
{
	kh_gpio_input(8, 1);
	create(withSfp());
	// Taken before probe, so that the test can tell that probe replaces the port's operations and
	// that remove puts these same ones back.
	const void* ownOps = kh_switch_port_netdev_ops(sw, kSfp);
	unsigned short out = 0;
	// The same call is refused with -122 before probe and answered from the PHY afterwards, which
	// shows that the replaced operations are really in use.
	EXPECT_EQ(kh_switch_port_mii_ioctl(sw, kSfp, 0x8948, 2, 0, &out), -122);

	ASSERT_EQ(kh_switch_probe(sw), 0);
	EXPECT_NE(kh_switch_port_netdev_ops(sw, kSfp), ownOps);
	chip.setPhy(kSfp, 2, 0x1234);
	EXPECT_EQ(kh_switch_port_mii_ioctl(sw, kSfp, 0x8948, 2, 0, &out), 0);  // read a PHY register
	EXPECT_EQ(out, 0x1234);
	for (int gpio : {10, 8, 6}) {
		EXPECT_TRUE(kh_gpio_is_requested(gpio)) << gpio;
	}
	EXPECT_EQ(kh_gpio_level(10), 1);  // transmitter off
	ASSERT_EQ(kh_platform_device_count("i2c-gpio"), 1);
	auto* data = static_cast<const I2cGpioData*>(kh_platform_data("i2c-gpio", 0, nullptr));
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->sda, 3u);
	EXPECT_EQ(data->scl, 4u);
	EXPECT_EQ(data->udelay, 5);
	EXPECT_EQ(data->timeout, 1);
	EXPECT_EQ(data->flags, 0u);
	EXPECT_EQ(std::string(kh_switch_trace()), "i2c_sfp_reset\n");

	kh_switch_remove(sw);
	EXPECT_EQ(kh_switch_port_netdev_ops(sw, kSfp), ownOps);
	for (int gpio : {10, 8, 6}) {
		EXPECT_FALSE(kh_gpio_is_requested(gpio)) << gpio;
	}
	EXPECT_EQ(kh_platform_device_count("i2c-gpio"), 0);
	EXPECT_FALSE(state().has_private_data);
	// Nothing probe allocated may outlive remove, including what it needed for the cage.
	EXPECT_EQ(kh_live_blocks(), 0u);
	EXPECT_EQ(faults(), "");
}

TEST_F(SwitchSfpTest, ProbeGoesOnWhenALineOrTheBusIsRefusedAndRemoveFreesOnlyWhatItGot)
{
	create(withSfp());
	kh_fail_nth("gpio_request", 2);
	kh_fail_nth("platform_device_register", 1);
	ASSERT_EQ(kh_switch_probe(sw), 0);
	EXPECT_EQ(log(), "switch1: gpio_request 8: -16\nswitch1: platform_device_register_data: -12\n");
	EXPECT_FALSE(kh_gpio_is_requested(8));
	EXPECT_TRUE(kh_gpio_is_requested(10));
	kh_switch_remove(sw);
	EXPECT_FALSE(kh_gpio_is_requested(10));
	EXPECT_EQ(faults(), "");
}

TEST_F(SwitchSfpTest, ProbeWithoutCageLeavesThePortDevicesAlone)
{
	create(userPorts());
	const void* ops = kh_switch_port_netdev_ops(sw, 0);
	ASSERT_EQ(kh_switch_probe(sw), 0);
	EXPECT_EQ(kh_switch_port_netdev_ops(sw, 0), ops);
	EXPECT_FALSE(kh_gpio_is_requested(10));
	EXPECT_EQ(kh_platform_device_count("i2c-gpio"), 0);
	kh_switch_remove(sw);
	EXPECT_EQ(kh_live_blocks(), 0u);
}

// Each test starts on a switch with an empty cage, so port 5 is the second CPU port until a module
// is inserted and the switch is reset.
class SwitchSfpStatusTest : public SwitchTest {
protected:
	void SetUp() override
	{
		SwitchTest::SetUp();
		kh_gpio_input(8, 1);  // no module at bring-up: two CPU ports
		bringUp(withSfp());
		chip.setPhy(kSfp, 1, 0x4);  // the PHY reports a link
		// Bring-up writes to both the log and the trace; clearing them lets the tests compare
		// whole texts.
		kh_log_clear();
		kh_switch_trace_clear();
	}

	kh_phy_report status()
	{
		kh_phy_report r{};
		kh_switch_phy_status(sw, kSfp, &r);
		return r;
	}

	// Inserts a module: an EEPROM image that is zero except for bytes 6 and 12, then the detect
	// line pulled low. The image is in place before the line reports the module.
	static void module(unsigned char byte6, unsigned char byte12)
	{
		unsigned char eeprom[96] = {};
		eeprom[6] = byte6;
		eeprom[12] = byte12;
		kh_sfp_module_eeprom(eeprom, sizeof eeprom);
		kh_gpio_input(8, 0);
	}
};

TEST_F(SwitchSfpStatusTest, InsertAndRemovalScheduleTheRestartToReconfigureCpuPorts)
{
	kh_phy_report r = status();
	EXPECT_EQ(r.port_type, 3u);
	EXPECT_EQ(r.supported, 0x40u);
	EXPECT_EQ(r.autoneg, 1);
	EXPECT_EQ(r.sfp_flags, 0);
	EXPECT_EQ(r.link, 1);
	EXPECT_EQ(r.speed, 1000u);
	EXPECT_EQ(log(), "");  // two CPU ports already
	EXPECT_EQ(kh_run_pending(), 0);

	// Bit 3 of byte 6 marks SGMII. A module leaves room for one CPU port while two are configured,
	// so this status call must ask for a restart.
	module(0x08, 0x0d);  // SGMII
	r = status();
	EXPECT_EQ(r.sfp_flags, 1);
	EXPECT_EQ(log(),
		"sfp1: set mac mode sgmii:1 100base-fx:0\n"
		"switch1: schedule restart to reconfigure cpu ports 2->1\n");
	EXPECT_EQ(chip.phy(kSfp, 0x1f) & 0xf, 2);
	// The status call only schedules the restart; it runs as pending work, and the trace shows it
	// afterwards.
	EXPECT_EQ(kh_run_pending(), 1);
	EXPECT_NE(std::string(kh_switch_trace()).find("restart switch1\n"), std::string::npos);

	kh_switch_reset(sw);  // what the restart does
	EXPECT_EQ(state().cpu_port_count, 1);
	kh_log_clear();
	// The MAC mode is set again after the reset, but one CPU port is now both wanted and
	// configured, so no further restart may be scheduled. Otherwise every status poll would
	// restart the switch.
	status();
	EXPECT_EQ(log(), "sfp1: set mac mode sgmii:1 100base-fx:0\n");
	EXPECT_EQ(kh_run_pending(), 0);

	// Pulling the module frees port 5 for the CPU again, so the count goes from 1 back to 2
	// through the same scheduled restart.
	kh_gpio_input(8, 1);  // pulled
	kh_switch_trace_clear();
	kh_log_clear();
	r = status();
	EXPECT_EQ(r.sfp_flags, 0);
	EXPECT_EQ(log(), "switch1: schedule restart to reconfigure cpu ports 1->2\n");
	EXPECT_NE(std::string(kh_switch_trace()).find("i2c_sfp_reset\n"), std::string::npos);
	EXPECT_EQ(kh_run_pending(), 1);
}

// One module and what status must make of it: macMode is the low four bits of PHY register 0x1f,
// and speed is compared only when link is 1.
struct ModeCase {
	const char* what;
	unsigned char byte6, byte12;
	int lossOfSignal;
	int macMode;
	int link;
	unsigned speed;
};

TEST_F(SwitchSfpStatusTest, ModuleKindSetsMacModeAndSpeed)
{
	// Bit 4 of byte 6 means 100base-fx, and so does byte 12 of 0x01 when byte 6 is 0. In 0x18 the
	// SGMII bit is set as well and decides the mode, 2 instead of 6, while the speed stays 100.
	const ModeCase cases[] = {
		{"1000base-x", 0x01, 0x0d, 0, 2, 1, 1000},
		{"100base-fx by compliance", 0x10, 0x01, 0, 6, 1, 100},
		{"100base-fx by bit rate", 0x00, 0x01, 0, 6, 1, 100},
		{"sgmii wins over 100base-fx", 0x18, 0x01, 0, 2, 1, 100},
		{"loss of signal", 0x01, 0x0d, 1, 2, 0, 0},
	};
	for (const ModeCase& c : cases) {
		kh_switch_remove(sw);  // a fresh PHY copy of the EEPROM with each module
		kh_switch_destroy(sw);
		chip.powerUp();
		module(c.byte6, c.byte12);
		// GPIO 6 is the module's loss-of-signal line. When high, it forces the link down even
		// though the PHY reports one.
		kh_gpio_input(6, c.lossOfSignal);
		bringUp(withSfp());
		chip.setPhy(kSfp, 1, 0x4);
		// The upper twelve bits start as ones to show that only the mode field is replaced: mode 6
		// must leave 0xfff6.
		chip.setPhy(kSfp, 0x1f, 0xfff0);
		kh_phy_report r = status();
		EXPECT_EQ(chip.phy(kSfp, 0x1f), 0xfff0 | c.macMode) << c.what;
		EXPECT_EQ(r.link, c.link) << c.what;
		// Bit 0 reports a module and bit 1 loss of signal, so a module without signal gives 3.
		EXPECT_EQ(r.sfp_flags, 1 | (c.lossOfSignal ? 2 : 0)) << c.what;
		if (c.link) {
			EXPECT_EQ(r.speed, c.speed) << c.what;
		}
	}
}

TEST_F(SwitchSfpStatusTest, ForcedPhySettingsAndAKnownEepromCopy)
{
	module(0x01, 0x0d);
	kh_switch_phy_setup(sw, kSfp, 0, 0, 10, 0);  // autonegotiation off: 10 Mbit/s half duplex
	kh_phy_report r = status();
	EXPECT_EQ(r.speed, 10u);
	EXPECT_EQ(r.full_duplex, 0);
	status();
	std::string trace = kh_switch_trace();
	// After two status calls the first and last match must be the same one, so a second EEPROM
	// read would fail here.
	EXPECT_EQ(trace.find("eeprom read 5\n"), trace.rfind("eeprom read 5\n"));  // read once

	// The framework sets the MAC mode itself: no EEPROM, no log.
	kh_switch_phy_setup(sw, kSfp, 1, 1, 1000, 1);
	kh_log_clear();
	kh_switch_trace_clear();
	status();
	EXPECT_EQ(std::string(kh_switch_trace()).find("eeprom"), std::string::npos);
	EXPECT_EQ(log().find("set mac mode"), std::string::npos);
}

TEST_F(SwitchSfpStatusTest, EnableDisableAndModuleAccess)
{
	kh_switch_phy_enable(sw, kSfp);
	EXPECT_EQ(kh_gpio_level(10), 0);
	// 0x1200 is autonegotiation enabled (bit 12) and restarted (bit 9); the 0x800 after disable is
	// the power-down bit.
	EXPECT_EQ(chip.phy(kSfp, 0), 0x1200);
	kh_switch_phy_disable(sw, kSfp);
	EXPECT_EQ(kh_gpio_level(10), 1);
	EXPECT_EQ(chip.phy(kSfp, 0), 0x800);  // the default's power-down
	kh_switch_phy_enable(sw, 1);          // another port: its PHY only
	EXPECT_EQ(kh_gpio_level(10), 1);
	EXPECT_EQ(chip.phy(1, 0), 0x1200);
	kh_switch_trace_clear();
	kh_switch_phy_restart(sw, 1);
	kh_phy_report other{};
	kh_switch_phy_status(sw, 1, &other);  // only the default's report
	EXPECT_EQ(other.port_type, 0u);
	EXPECT_EQ(std::string(kh_switch_trace()), "phy default restart 1\nphy default status 1\n");

	kh_switch_trace_clear();
	// Offsets and lengths are cut to 16 bits before they reach the bus: 0x10005 becomes 5, 0x20001
	// becomes 1, and the write's 0x1ffff becomes 65535.
	EXPECT_EQ(kh_switch_phy_sfp_read(sw, kSfp, 0x50, 0x10005, 0x20001), 5);
	EXPECT_EQ(kh_switch_phy_sfp_write(sw, kSfp, 0x51, 7, 0x1ffff), 0);
	// Port 1 has no cage, so the read returns 0 and leaves no line in the trace.
	EXPECT_EQ(kh_switch_phy_sfp_read(sw, 1, 0x50, 1, 1), 0);
	EXPECT_EQ(std::string(kh_switch_trace()), "i2c_sfp_get 80 5 1\ni2c_sfp_set 81 7 65535\n");
}

using SwitchLedTest = SwitchTest;

// Most LEDs light when their bit is 0; an inverted one lights when it is 1.
struct LedCase {
	const char* name;
	int bit;
	bool inverted;
};

TEST_F(SwitchLedTest, EachLedIsOneBitOfTheLedRegister)
{
	const LedCase cases[] = {
		{"ether1-led0", 0, false},
		{"ether1-led1", 1, false},
		{"ether2-led0", 4, false},
		{"ether2-led1", 12, true},
		{"ether3-led0", 8, false},
		{"ether3-led1", 16, false},
		{"ether5-led1", 17, false},
	};
	bringUp(userPorts(), kMachPortLeds);
	for (const LedCase& c : cases) {
		ASSERT_TRUE(kh_led_exists(c.name)) << c.name;
		// Starting from all zeros and all ones shows that the other 31 bits survive. For bit 0 and
		// a start of 0xffffffff, lit is 0xfffffffe and dark is 0xffffffff again.
		for (uint32_t start : {0u, 0xffffffffu}) {
			chip.setReg(0x7d18, start);
			kh_led_set(c.name, 255);
			uint32_t lit = chip.reg(0x7d18);
			kh_led_set(c.name, 0);
			uint32_t dark = chip.reg(0x7d18);
			uint32_t bit = 1u << c.bit;
			EXPECT_EQ(lit, c.inverted ? start | bit : start & ~bit) << c.name;
			EXPECT_EQ(dark, c.inverted ? start & ~bit : start | bit) << c.name;
		}
	}
	kh_switch_remove(sw);
	// Remove must unregister the LEDs, or their names would outlive the switch behind them.
	EXPECT_FALSE(kh_led_exists("ether1-led0"));
	EXPECT_EQ(faults(), "");
}

TEST_F(SwitchLedTest, OtherBoardsHaveNoPortLeds)
{
	bringUp(userPorts(), kMachTwoCpuPorts);
	EXPECT_FALSE(kh_led_exists("ether1-led0"));
	kh_switch_remove(sw);
	EXPECT_EQ(faults(), "");
}

TEST_F(SwitchLedTest, LongPortNamesAreCutAndARefusedLedIsNotUnregistered)
{
	kh_switch_config c = userPorts({0});
	// "uplinkport1-led0" has 16 characters, so the cut drops the digit that tells the two LEDs
	// apart. The second registration then fails with -17, because the name exists.
	c.port_names[0] = "uplinkport1";  // both names cut to the same 15 characters
	bringUp(c, kMachPortLeds);
	EXPECT_TRUE(kh_led_exists("uplinkport1-led"));
	EXPECT_NE(log().find("switch1: led uplinkport1-led: -17\n"), std::string::npos) << log();
	// Only the first LED was registered, so only that one may be unregistered; a second attempt
	// would appear in faults().
	kh_switch_remove(sw);
	EXPECT_FALSE(kh_led_exists("uplinkport1-led"));
	EXPECT_EQ(faults(), "");
}

}  // namespace
}  // namespace kswitch
