/* Reset and initial set-up of the switch: CPU ports, the core's reset
 * through the SoC's system-control block, PHYs, forwarding and the ACL
 * rules that keep every user port talking only to its CPU port. */
#include "socswitch.h"
#include <asm/bootinfo.h>
#include <asm/div64.h>
#include <asm/io.h>
#include <asm/mipsregs.h>
#include <linux/delay.h>
#include <linux/gpio.h>

/* Takes the switch through a core reset to a state with isolated user ports. soc_reset settles the
   number of CPU ports first, because the port masks, trap bits and isolation written later depend
   on it, then pulses the reset bit and only afterwards programs the chip. Two register spaces are
   involved: the SoC's block, accessed uncached through sysctl_rmw, and the switch's own registers,
   reached over MDIO. */
#define SYSCTL(offset) ((void __iomem*)KSEG1ADDR(0x1e000000 + (offset)))
#define SYSCTL_CHIP_CONFIG 0x10
#define SYSCTL_PAD_14 0x14
#define SYSCTL_RESET 0x34
#define SYSCTL_PAD_58 0x58
#define SYSCTL_PAD_60 0x60
#define RESET_SWITCH_CORE (1u << 2)

static void sysctl_rmw(u32 offset, u32 clear, u32 set)
{
	writel((readl(SYSCTL(offset)) & ~clear) | set, SYSCTL(offset));
}

static int cpu_ports_wanted(struct switch_device* sw)
{
	/* Either one-port board gives 1, any other machine type 2. */
	int count = mips_machtype == MACH_ONE_CPU_PORT_A || mips_machtype == MACH_ONE_CPU_PORT_B ? 1 : 2;
	int err, present;

	if (!sw->sfp_port)
		return count;
	err = gpio_request(GPIO_SFP_DETECT, "sfp module detect");
	if (err)
		printk("%s: gpio_request %d: %d\n", sw->name, GPIO_SFP_DETECT, err);
	gpio_direction_input(GPIO_SFP_DETECT);
	udelay(1000);
	/* The detect line is active low: 0 means a module is plugged in, which brings the count down
	   to 1 on any board. */
	present = gpio_get_value(GPIO_SFP_DETECT) == 0;
	printk("%s: has_module %u\n", sw->name, present);
	/* Only a line this call took is handed back. */
	if (!err)
		gpio_free(GPIO_SFP_DETECT);
	if (present)
		count = 1;
	sw->sfp_port->sfp_word = 7;
	soc_sfp_supported_counters(sw->sfp_port);
	return count;
}

/* Port 6 always comes first; port 5 joins as the second, making the mask 0x60 instead of 0x40. The
   -1 must never reach a shift or PORT_REG, so loops over cpu_port stop at cpu_port_count. */
static void choose_cpu_ports(struct switch_device* sw, int count)
{
	sw->cpu_port_count = count;
	sw->cpu_port[0] = 6;
	if (count == 2) {
		sw->cpu_port_mask = 0x60;
		sw->cpu_port[1] = 5;
		sw->cpu_record_of[5] = 1;
	} else {
		sw->cpu_port_mask = 0x40;
		sw->cpu_port[1] = -1;
	}
	sw->cpu_record_of[6] = 0;
	sw->configured_cpu_ports = count;
}

/* The bit is held for 1 ms, and the core gets another 10 ms after release before anything else is
   touched. */
static void reset_core(void)
{
	sysctl_rmw(SYSCTL_RESET, 0, RESET_SWITCH_CORE);
	udelay(1000);
	sysctl_rmw(SYSCTL_RESET, RESET_SWITCH_CORE, 0);
	udelay(10000);
	sysctl_rmw(SYSCTL_PAD_58, 0x30, 0);
	sysctl_rmw(SYSCTL_PAD_60, 0x7000, 0);
	sysctl_rmw(SYSCTL_PAD_14, 0x3000, 0);
	sysctl_rmw(SYSCTL_PAD_14, 0xc000, 0);
}

static void log_access_time(struct switch_device* sw)
{
	u32 start = read_c0_count();
	u64 ns;

	soc_rd(sw, SYS_CTRL);
	/* The 32-bit difference stays right across a counter wrap. Widening before the multiplication
	   matters, as five ticks would already overflow 32 bits; 1000 ticks at 250 MHz give 4000 ns. */
	ns = (u64)(read_c0_count() - start) * 1000000000ULL;
	do_div(ns, mips_hpt_frequency);
	printk("%s: reg access: %lluns\n", sw->name, ns);
}

static void set_core_clock(struct switch_device* sw)
{
	u32 mode = (readl(SYSCTL(SYSCTL_CHIP_CONFIG)) >> 6) & 7;

	if (mode < 3 || mode > 5) {
		soc_phy_wr(sw, 0, 14, 1);
		return;
	}
	/* Register 0x410 goes to 0 before the others change and back to 1 only after the delay; keep
	   this order. */
	soc_mmd_wr(sw, 0, 31, 0x410, 0);
	soc_mmd_wr(sw, 0, 31, 0x40d, 0x2020);
	soc_mmd_wr(sw, 0, 31, 0x40e, 0x119);
	soc_mmd_wr(sw, 0, 31, 0x40d, 0x2820);
	udelay(20);
	soc_mmd_wr(sw, 0, 31, 0x410, 1);
}

static void set_up_chip(struct switch_device* sw)
{
	u32 forward = (1u << sw->cpu_port[0]) | sw->user_port_mask;
	u32 reg;

	soc_wr(sw, PORT_REG(PORT_MAC_CTRL, 6), MAC_CTRL_CPU);
	soc_wr(sw, PORT_REG(PORT_MAC_CTRL, 5), MAC_CTRL_CPU);
	/* The two values differ only in bit 6, set for a single CPU port and left clear for two. */
	soc_rmw(sw, MOD_HW_TRAP_STAT, (1u << 6) | (1u << 8) | (1u << 20), sw->cpu_port_count == 1 ? 0x120c0 : 0x12080);
	set_core_clock(sw);
	soc_rmw(sw, 0x7830, 1, 2);
	soc_rmw(sw, 0x7a40, 1u << 30, 0);
	soc_wr(sw, 0x7a78, 0x855);
	soc_wr(sw, 0x7b00, 0x102);
	soc_wr(sw, 0x7b04, 0x10);
	for (reg = 0x7a54; reg <= 0x7a7c; reg += 8)
		soc_wr(sw, reg, 0x44);
	/* With CPU port 6 and user ports 0 to 4, forward is 0x5f and the register gets 0x5f5f5fe0. */
	soc_wr(sw, MAC_FW_CTRL, forward << 24 | forward << 16 | forward << 8 | 0x80 | sw->cpu_port[0] << 4);
	soc_rmw(sw, SYS_MAC_CTRL_LOW, 0x3f, 0xb);
}

/* Each user port starts isolated, toward the CPU port that its port number
 * picks; where the framework's list order and the port numbers differ, the
 * port number decides, as set switched does later. */
static void set_up_user_port(struct switch_device* sw, struct switch_port* port)
{
	int p = port->num;
	u32 bit = 1u << p;

	soc_wr(sw, PORT_REG(PORT_CTRL, p), sw->cpu_port_mask << 16 | 0x400);
	soc_wr(sw, PORT_REG(PORT_VLAN_CTRL, p), 0x81000100);
	soc_wr(sw, PORT_REG(PORT_VID, p), 0x10001);
	soc_wr(sw, PORT_REG(PORT_MAC_CTRL, p), MAC_CTRL_LINK_DOWN);
	soc_mmd_wr(sw, p, 7, 0x3c, 0);
	soc_mmd_wr(sw, p, 31, 0x27b, 0x1177);
	soc_phy_wr(sw, p, 0, 0x800);
	soc_acl_pattern(sw, p, 0, bit << 8 | 0x80000);
	/* With two CPU ports, even port numbers pick index 0, port 6, and odd ones index 1, port 5;
	   with one, the remainder is 0 for all. */
	soc_isolate_port(sw, port, p % sw->cpu_port_count);
	soc_rmw(sw, PORT_REG(PORT_CTRLC, p), 0x30, 0x10);
}

void soc_reset(struct switch_device* sw)
{
	int i, count;

	printk("%s: soc_reset %u\n", sw->name, sw->port_count);
	count = cpu_ports_wanted(sw);
	printk("%s: cpu_port_count %u\n", sw->name, count);
	choose_cpu_ports(sw, count);
	reset_core();
	/* Bit 11 of the clause-22 control register powers a PHY down, here for all five addresses,
	   whether or not a port uses them. */
	for (i = 0; i <= 4; i++)
		soc_phy_wr(sw, i, 0, 0x800);
	soc_wr(sw, SYS_CTRL, 3);
	udelay(100);
	log_access_time(sw);
	set_up_chip(sw);
	for (i = 0; i < sw->port_count; i++)
		if (!soc_is_cpu_port(sw, sw->ports[i]->num))
			set_up_user_port(sw, sw->ports[i]);
	for (i = 0; i < sw->cpu_port_count; i++) {
		soc_wr(sw, PORT_REG(PORT_CTRL, sw->cpu_port[i]), sw->user_port_mask << 16 | 0x400);
		soc_wr(sw, PORT_REG(PORT_VLAN_CTRL, sw->cpu_port[i]), 0x81000120);
	}
	if (mips_machtype == MACH_PORT_LEDS) {
		soc_wr(sw, LED_IO_MODE, 0);
		soc_wr(sw, 0x7d10, 0x77777);
		soc_wr(sw, 0x7d14, 0x77777);
		/* Leaves the LEDs dark: bit 12 alone is clear among the bits that led_bit yields for ports
		   0 to 4, as that LED is lit by a set bit. */
		soc_wr(sw, LED_STATE, 0x76777);
	}
}
