/* The harness's side of the switch framework: it plays the framework that
 * owns switches, ports and PHYs, wires a switch's MDIO to a chip model and
 * calls the registered switch type's operations as the framework would.
 * Plain C, so the C++ tests can use it without the kernel headers. */
#ifndef PLATFORM_KERNEL_SWITCH_HARNESS_H
#define PLATFORM_KERNEL_SWITCH_HARNESS_H
#ifdef __cplusplus
extern "C" {
#endif

/* The MDIO bus a switch chip sits on. A batch is a list of three-word
 * entries (control, register, value) ending with the entry whose control
 * word has bit 0 set. */
struct kh_mdio_bus {
	void* ctx;
	unsigned (*read)(void* ctx, int phy, int reg);
	void (*write)(void* ctx, int phy, int reg, unsigned value);
	void (*batch)(void* ctx, unsigned short* entries);
};

struct kh_switch_config {
	const char* name;
	int port_count;
	int ports[7]; /* switch port numbers in the framework's order */
	const char* port_names[7];
	int sfp_port; /* port number of the SFP cage, or -1 */
	unsigned user_port_mask;
};

/* Switch types the module registered: how many, and whether a
 * registration was refused (kh_fail_nth("register_switch_type", n)). */
int kh_switch_types_registered(void);

/* A switch of the last registered type, its ports and their network
 * devices; NULL when no type is registered. */
struct kh_switch;
struct kh_switch* kh_switch_create(const struct kh_switch_config* config, const struct kh_mdio_bus* bus);
void kh_switch_destroy(struct kh_switch* sw);

/* The type's operations, called as the framework calls them. */
int kh_switch_probe(struct kh_switch* sw);
void kh_switch_remove(struct kh_switch* sw);
void kh_switch_reset(struct kh_switch* sw);
void kh_switch_link_adjust(struct kh_switch* sw, int port);
void kh_switch_port_stop(struct kh_switch* sw, int port, int flag);
unsigned kh_switch_port_features(struct kh_switch* sw, int port);
int kh_switch_set_l2mtu(struct kh_switch* sw, int mtu);
void kh_switch_fdb_set(struct kh_switch* sw, int port, unsigned short vlan, const unsigned char* mac, int add);
void kh_switch_set_switched(struct kh_switch* sw, int port, unsigned long long a, unsigned long long b);
void kh_switch_mirror(struct kh_switch* sw, int source, int target);
unsigned kh_switch_reg_read(struct kh_switch* sw, unsigned addr);
void kh_switch_reg_write(struct kh_switch* sw, unsigned addr, unsigned value);
void kh_switch_update_stats(struct kh_switch* sw);
void kh_switch_debug(struct kh_switch* sw, unsigned flags, unsigned addr, unsigned value);
/* Transmit of the frame at data (with room for 4 more bytes before it). */
int kh_switch_xmit(struct kh_switch* sw, int port, unsigned char* data, unsigned short len, unsigned long long value);
/* Receive-tag of a frame: returns the source port and where the frame now
 * starts (offset from data) and its length. */
int kh_switch_rx_tag(struct kh_switch* sw, unsigned char* data, unsigned short len, int* offset, int* new_len);

/* A fast-transmit hook that records what it is given; store it in the
 * module's hook variable. It returns kh_switch_mac_result. */
void* kh_switch_mac_hook(void);
extern int kh_switch_mac_result;
/* The last frame the hook got: its bytes, length, port number and selector;
 * the length is -1 before any. */
int kh_switch_mac_sent(unsigned char* buf, int size, int* port, int* selector);

/* Ports. */
void kh_switch_port_link(struct kh_switch* sw, int port, int link, int speed, int full_duplex, int tx_pause,
	int rx_pause);
void kh_switch_port_learning(struct kh_switch* sw, int port, int on);
void kh_switch_port_mask(struct kh_switch* sw, int port, unsigned long long mask);
void kh_switch_port_dev_flags(struct kh_switch* sw, int port, unsigned priv_flags);
int kh_switch_port_cpu_choice(struct kh_switch* sw, int port);
unsigned long long kh_switch_port_counter(struct kh_switch* sw, int port, int id);
unsigned long long kh_switch_cpu_counter(struct kh_switch* sw, int record, int id);
/* The operation table of the port's network device, and an MII request
 * through its ioctl entry (the result of the entry, or -95 without one). */
const void* kh_switch_port_netdev_ops(struct kh_switch* sw, int port);
int kh_switch_port_mii_ioctl(struct kh_switch* sw, int port, int cmd, unsigned short reg, unsigned short value,
	unsigned short* out);

/* The switch's state as the driver left it. */
struct kh_switch_state {
	int cpu_port_count;
	unsigned cpu_port_mask;
	int cpu_port[2];
	int cpu_record_of[7];
	int configured_cpu_ports;
	int has_private_data;
	unsigned long sfp_word;
	unsigned long long sfp_supported[2];
};
void kh_switch_get_state(struct kh_switch* sw, struct kh_switch_state* out);

/* The PHY of a port and its operations from the type's SFP table. */
struct kh_phy_report {
	unsigned port_type;
	unsigned supported;
	int autoneg;
	int sfp_flags;
	int link;
	int full_duplex;
	unsigned speed;
};
void kh_switch_phy_setup(struct kh_switch* sw, int port, unsigned flags, int autoneg, int speed, int full_duplex);
void kh_switch_phy_enable(struct kh_switch* sw, int port);
void kh_switch_phy_disable(struct kh_switch* sw, int port);
void kh_switch_phy_restart(struct kh_switch* sw, int port);
void kh_switch_phy_status(struct kh_switch* sw, int port, struct kh_phy_report* out);
int kh_switch_phy_sfp_read(struct kh_switch* sw, int port, int a, int b, int c);
int kh_switch_phy_sfp_write(struct kh_switch* sw, int port, int a, int b, int c);

/* The identification EEPROM of the module in the SFP cage; size 0 makes
 * it unreadable. */
void kh_sfp_module_eeprom(const unsigned char* data, int size);

/* What the framework's routines were asked to do, one line each:
 * "i2c_sfp_reset", "i2c_sfp_get A B C", "i2c_sfp_set A B C",
 * "eeprom read PHY", "phy default OP PHY", "restart NAME". */
const char* kh_switch_trace(void);
void kh_switch_trace_clear(void);

#ifdef __cplusplus
}
#endif
#endif
