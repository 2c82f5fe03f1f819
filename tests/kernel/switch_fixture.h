// A freshly booted kernel with the switch module loaded, the chip model on
// the switch's MDIO bus and the SoC's register blocks beside it.
#pragma once

#include <memory>
#include <string>

#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/switch_chip.h"

namespace kswitch {

constexpr int kMachTwoCpuPorts = 0;
constexpr int kMachOneCpuPort = 100;
constexpr int kMachPortLeds = 101;
constexpr int kMachOneCpuPortToo = 103;

// Five user ports 0 to 4, in the framework's order unless given otherwise.
inline kh_switch_config userPorts(const std::vector<int>& order = {0, 1, 2, 3, 4})
{
	static const char* names[7] = {"ether1", "ether2", "ether3", "ether4", "ether5", "sfp1", "ether7"};
	kh_switch_config c{};
	c.name = "switch1";
	c.port_count = int(order.size());
	for (size_t i = 0; i < order.size(); i++) {
		c.ports[i] = order[i];
		c.port_names[i] = names[order[i]];
	}
	c.sfp_port = -1;
	c.user_port_mask = 0x1f;
	return c;
}

// The user ports and the SFP cage on port 5.
inline kh_switch_config withSfp()
{
	kh_switch_config c = userPorts({0, 1, 2, 3, 4, 5});
	c.sfp_port = 5;
	c.user_port_mask = 0x3f;
	return c;
}

class SwitchTest : public KernelTest {
protected:
	void SetUp() override
	{
		KernelTest::SetUp();
		sysctl = std::make_unique<SystemControl>();
		frameEngine = std::make_unique<FrameEngineCounters>();
		ASSERT_EQ(kh_module_load("socswitch"), 0);
	}

	void TearDown() override
	{
		if (sw)
			kh_switch_destroy(sw);
		sysctl.reset();
		frameEngine.reset();
		KernelTest::TearDown();
	}

	kh_switch* create(const kh_switch_config& config)
	{
		sw = kh_switch_create(&config, &chip.bus());
		return sw;
	}

	// A switch as the framework brings it up: probed, then reset.
	kh_switch* bringUp(const kh_switch_config& config, int machtype = kMachTwoCpuPorts)
	{
		kh_set_board(machtype, 0);
		create(config);
		EXPECT_EQ(kh_switch_probe(sw), 0);
		kh_switch_reset(sw);
		return sw;
	}

	kh_switch_state state()
	{
		kh_switch_state s{};
		kh_switch_get_state(sw, &s);
		return s;
	}

	uint32_t portReg(uint32_t base, int port) const { return chip.reg(base + 0x100 * port); }

	SwitchChip chip;
	std::unique_ptr<SystemControl> sysctl;
	std::unique_ptr<FrameEngineCounters> frameEngine;
	kh_switch* sw = nullptr;
};

}  // namespace kswitch
