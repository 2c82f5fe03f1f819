/* The SoC's seven-port switch: ports 0 to 4 with internal PHYs, ports 5 and
 * 6 toward the SoC's two Ethernet MACs, reached indirectly over MDIO. What
 * the driver's parts share. */
#ifndef SOCSWITCH_H
#define SOCSWITCH_H
#include <linux/leds.h>
#include <linux/platform_device.h>
#include <linux/switch.h>

/* Global registers. */
#define ARL_GLOBAL_CTRL 0x000c
#define MAC_FW_CTRL 0x0010
#define ADDR_TABLE_CTRL 0x0080
#define ADDR_TABLE_DATA1 0x0084
#define ADDR_TABLE_DATA2 0x0088
#define ADDR_TABLE_PORTS 0x008c
#define VLAN_ACL_CTRL 0x0090
#define VLAN_ACL_DATA1 0x0094
#define VLAN_ACL_DATA2 0x0098
#define SYS_MAC_CTRL_LOW 0x30e0
#define SYS_CTRL 0x7000
#define MOD_HW_TRAP_STAT 0x7804
#define LED_IO_MODE 0x7d04
#define LED_STATE 0x7d18

/* Per-port registers. */
#define PORT_REG(base, port) ((base) + 0x100 * (port))
#define PORT_CTRL 0x2004 /* port matrix bits 16-23, mirror enables bits 8-9 */
#define PORT_CTRLC 0x200c
#define PORT_VLAN_CTRL 0x2010
#define PORT_VID 0x2014
#define PORT_MAC_CTRL 0x3000
#define PORT_MIB 0x4000

#define MAC_CTRL_LINK_DOWN 0x18200
#define MAC_CTRL_LINK_UP 0x1e201
#define MAC_CTRL_CPU 0x5e33b

#define MACH_ONE_CPU_PORT_A 100
#define MACH_PORT_LEDS 101
#define MACH_ONE_CPU_PORT_B 103

/* Board wiring of the SFP cage. */
#define GPIO_SFP_TX_DISABLE 10
#define GPIO_SFP_DETECT 8
#define GPIO_SFP_RX_LOSS 6

#define MIB_COUNTED 37 /* entries of the per-port counter table with an id */
#define BATCH_MAX 250

struct soc_led {
	struct switch_device *sw;
	int port;
	int index;
	char name[16];
	struct led_classdev cdev;
	int registered;
};

struct soc_private {
	unsigned long last_refresh;                  /* jiffies, 0 = never */
	u32 mib_last[SWITCH_MAX_PORTS][MIB_COUNTED]; /* the last value of each counted entry */
	struct soc_led leds[SWITCH_MAX_PORTS][2];
	struct switch_mdio_op batch[BATCH_MAX];
	int batch_count;
	struct i2c_sfp sfp;
	unsigned long sfp_after;
	/* What probe set up, so that remove undoes exactly that. */
	struct platform_device *i2c_bus;
	int gpio_held[3];
	const struct net_device_ops *sfp_saved_ops;
};

static inline struct soc_private *soc_priv(struct switch_device *sw)
{
	return sw->priv;
}

static inline int soc_is_cpu_port(struct switch_device *sw, int num)
{
	return (sw->cpu_port_mask >> num) & 1;
}

/* Register access (regs.c). */
u32 soc_rd(struct switch_device *sw, u32 addr);
void soc_wr(struct switch_device *sw, u32 addr, u32 value);
void soc_rmw(struct switch_device *sw, u32 addr, u32 clear, u32 set);
int soc_queue_read(struct switch_device *sw, u32 addr);
u32 soc_queued_value(struct switch_device *sw, int group);
void soc_run_batch(struct switch_device *sw);
void soc_phy_wr(struct switch_device *sw, int phy, int reg, u16 value);
u16 soc_phy_rd(struct switch_device *sw, int phy, int reg);
void soc_mmd_wr(struct switch_device *sw, int phy, int device, int reg, u16 value);

/* Tables (tables.c). */
void soc_acl_wait(struct switch_device *sw);
void soc_addr_wait(struct switch_device *sw);
void soc_acl_pattern(struct switch_device *sw, int index, u32 data1, u32 data2);
void soc_acl_rule(struct switch_device *sw, int index, u64 mask, u32 port_map, int enable);
void soc_isolate_port(struct switch_device *sw, struct switch_port *port, int cpu_slot);

/* The operations of the switch type. */
void soc_reset(struct switch_device *sw);
void soc_link_adjust(struct switch_port *port);
void soc_port_stop(struct switch_device *sw, struct switch_port *port, int flag);
void soc_port_features(struct switch_port *port, struct switch_port_features *rec);
int soc_set_l2mtu(struct switch_device *sw, int mtu);
void soc_fdb_set(struct switch_device *sw, int port, int unused, const struct switch_fdb_entry *e);
void soc_set_switched(struct switch_port *port, u64 a, u64 b);
void soc_mirror(struct switch_device *sw);
int soc_xmit(struct switch_port *port, struct switch_frame *frame, u64 value);
int soc_rx_tag(void *unused, struct switch_frame *frame);
void soc_update_stats(struct switch_device *sw);
int soc_probe(struct switch_device *sw);
void soc_remove(struct switch_device *sw);
void soc_debug(struct switch_device *sw, u32 flags, u32 addr, u32 value);

/* Counters (counters.c), SFP (sfp.c), LEDs (leds.c). */
extern const struct switch_counter soc_port_counters[];
void soc_sfp_supported_counters(struct switch_port *port);
extern const struct phy_ops soc_sfp_phy_ops;
int soc_sfp_attach(struct switch_device *sw);
void soc_sfp_detach(struct switch_device *sw);
int soc_sfp_module_present(void);
void soc_leds_register(struct switch_device *sw);
void soc_leds_unregister(struct switch_device *sw);
#endif
