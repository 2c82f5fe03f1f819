/* The maker's switch framework: a switch driver registers a switch type, a
 * table of operation slots; the framework owns the switch, port and PHY
 * objects, reaches the chip through its MDIO callbacks and calls the slots. */
#ifndef _LINUX_SWITCH_H
#define _LINUX_SWITCH_H
#include <linux/mii.h>
#include <linux/netdevice.h>
#include <linux/types.h>
#include <linux/workqueue.h>

#define SWITCH_MAX_PORTS 7
#define SWITCH_COUNTERS 128 /* counter ids of the framework */

/* One MDIO operation of a batch: bit 0 of the control word ends the list,
 * bit 2 asks for a read (into val), bits 3 to 7 hold the PHY address. */
struct switch_mdio_op {
	u16 ctrl;
	u16 reg;
	u16 val;
};
#define SWITCH_MDIO_END 0x1
#define SWITCH_MDIO_READ 0x4
#define SWITCH_MDIO_PHY(addr) (((addr)&0x1f) << 3)

/* A frame as the switch operations see it: the Ethernet header and on. */
struct switch_frame {
	u8* data;
	u16 len;
};

/* A counter table: entry i stands for the counter register 4 * i of its
 * block; flag -1 ends the table, id -1 is a counter the framework has no
 * slot for. */
struct switch_counter {
	s16 flag;
	s16 id;
	const char* name;
};

/* The counters that the framework keeps for a CPU port, beside the ports'. */
struct switch_cpu_record {
	u64 counters[SWITCH_COUNTERS];
};

/* What the framework asks of a port besides its PHY's report. */
struct switch_port_features {
	u32 flags;
	u32 supported;
};

/* A PHY's report of its link. */
struct phy_status {
	u32 port_type;
	u32 supported;
	u8 autoneg;
	u8 sfp_flags; /* bit 0 module present, bit 1 loss of signal */
	u8 link;
	u8 full_duplex;
	u32 speed;
};

struct switch_phy;
/* A PHY operation table; an empty slot means "the parent's". */
struct phy_ops {
	const struct phy_ops* parent;
	void* unused1;
	void* unused2;
	void (*enable)(struct switch_phy* phy);
	void (*disable)(struct switch_phy* phy);
	void (*restart)(struct switch_phy* phy);
	void (*status)(struct switch_phy* phy, struct phy_status* status);
	void* unused7;
	int (*sfp_read)(struct switch_phy* phy, int a, int b, int c);
	int (*sfp_write)(struct switch_phy* phy, int a, int b, int c);
};
extern const struct phy_ops phy_default_ops;

#define SWITCH_PHY_OWN_MAC_MODE 0x1 /* the framework sets the MAC mode itself */
#define SWITCH_EEPROM_SIZE 256
struct switch_port;
struct switch_phy {
	const struct phy_ops* ops; /* first field */
	struct switch_port* port;
	int addr;
	u32 flags;
	int autoneg; /* 0: forced to speed and full_duplex */
	int speed;
	int full_duplex;
	int eeprom_valid;
	u8 eeprom[SWITCH_EEPROM_SIZE]; /* the SFP module's identification */
};

#define SWITCH_PORT_SFP 0x2      /* port flag: the port is the SFP cage */
#define SWITCH_DEV_NO_COUNTERS 4 /* a port device's priv_flags value that keeps no counters */
struct switch_device;
struct switch_port {
	struct switch_device* sw;
	struct net_device* dev; /* its name is the port's name */
	int num;                /* 0 to 6 on the switch */
	u32 flags;
	int link;
	int speed; /* 10, 100 or 1000 */
	int full_duplex;
	int tx_pause;
	int rx_pause;
	int learning;
	u64 port_mask;          /* the ports set switched may group it with */
	u8 cpu_choice;          /* 1-based CPU port toward which frames leave */
	unsigned long sfp_word; /* reserved for the SFP port's driver */
	u64 supported_counters[2];
	struct switch_phy phy;
	struct mii_if_info mii;
	u64 counters[SWITCH_COUNTERS];
};

struct switch_type;
struct switch_device {
	char name[IFNAMSIZ]; /* first field */
	void* mdio_dev;
	u16 (*mdio_read)(void* dev, int phy, int reg);
	void (*mdio_write)(void* dev, int phy, int reg, u16 value);
	void (*mdio_batch)(void* dev, struct switch_mdio_op* ops);
	const struct switch_type* type;
	int cpu_port_count;
	u32 cpu_port_mask;
	int cpu_port[2];                    /* first and second CPU port; -1 none */
	s8 cpu_record_of[SWITCH_MAX_PORTS]; /* CPU-port record per port number */
	void* priv;                         /* the driver's */
	int port_count;
	struct switch_port* ports[SWITCH_MAX_PORTS]; /* the framework's order */
	struct switch_port* port_by_num[SWITCH_MAX_PORTS];
	struct switch_port* sfp_port;
	u32 user_port_mask;
	int mirror_source; /* port number, -1 none, -2 the CPU ports */
	int mirror_target; /* port number, -1 off, -2 the first CPU port */
	int configured_cpu_ports;
	struct switch_cpu_record cpu_records[2];
	struct work_struct restart_work;
};

/* An address-table entry as the framework hands it over. */
struct switch_fdb_entry {
	u16 vlan; /* VLAN id bits 0-11, filter id 12-14, independent learning 15 */
	u8 mac[6];
	u8 add;
};

/* A switch type: 72 one-word slots, each at its fixed position. */
struct switch_type {
	struct list_head list;   /* 0, 1 */
	unsigned long params[5]; /* 2 to 6 */
	unsigned long unused7[2];
	const struct switch_counter* port_counters; /* 9 */
	const struct phy_ops* sfp_phy_ops;          /* 10 */
	unsigned long unused11;
	void (*set_switched)(struct switch_port* port, u64 a, u64 b); /* 12 */
	unsigned long unused13;
	void (*port_stop)(struct switch_device* sw, struct switch_port* port, int flag); /* 14 */
	unsigned long unused15[2];
	int (*xmit)(struct switch_port* port, struct switch_frame* frame, u64 value);      /* 17 */
	void (*link_adjust)(struct switch_port* port);                                     /* 18 */
	void (*port_features)(struct switch_port* port, struct switch_port_features* rec); /* 19 */
	unsigned long unused20[18];
	void (*fdb_set)(struct switch_device* sw, int port, int unused, const struct switch_fdb_entry* e); /* 38 */
	unsigned long unused39[19];
	void (*reset)(struct switch_device* sw);  /* 58 */
	int (*probe)(struct switch_device* sw);   /* 59 */
	void (*remove)(struct switch_device* sw); /* 60 */
	unsigned long unused61;
	int (*rx_tag)(void* unused, struct switch_frame* frame);          /* 62 */
	int (*set_l2mtu)(struct switch_device* sw, int mtu);              /* 63 */
	void (*mirror)(struct switch_device* sw);                         /* 64 */
	u32 (*reg_read)(struct switch_device* sw, u32 addr);              /* 65 */
	void (*reg_write)(struct switch_device* sw, u32 addr, u32 value); /* 66 */
	void (*update_stats)(struct switch_device* sw);                   /* 67 */
	unsigned long unused68[2];
	void (*debug)(struct switch_device* sw, u32 flags, u32 addr, u32 value); /* 70 */
	unsigned long unused71;
};
#define SWITCH_SLOT(member) (__builtin_offsetof(struct switch_type, member) / sizeof(void*))
_Static_assert(sizeof(struct switch_type) == 72 * sizeof(void*), "a switch type has 72 slots");
_Static_assert(SWITCH_SLOT(port_counters) == 9 && SWITCH_SLOT(set_switched) == 12 && SWITCH_SLOT(xmit) == 17 &&
		SWITCH_SLOT(fdb_set) == 38 && SWITCH_SLOT(reset) == 58 && SWITCH_SLOT(rx_tag) == 62 && SWITCH_SLOT(debug) == 70,
	"switch type slots at their positions");

int register_switch_type(struct switch_type* type);
void unregister_switch_type(struct switch_type* type);

/* The framework's PHY routines, through the MDIO callbacks of the PHY's switch. */
int phy_cl22_rd(struct switch_phy* phy, int reg);
void phy_cl22_wr(struct switch_phy* phy, int reg, int value);
void phy_cl22_mod(struct switch_phy* phy, int reg, int clear, int set);
/* Reads the SFP module's identification into phy->eeprom; 0 or an error. */
int phy_read_eeprom(struct switch_phy* phy, int page, int offset);

/* The framework's access to the SFP module's I2C bus. */
struct i2c_sfp {
	int state;
	int addr;
	unsigned long word[4];
};
void i2c_sfp_reset(struct i2c_sfp* sfp);
int i2c_sfp_get(struct i2c_sfp* sfp, int a, u16 b, u16 c);
int i2c_sfp_set(struct i2c_sfp* sfp, int a, u16 b, u16 c);

/* The platform data of the "i2c-gpio" bus device. */
struct i2c_gpio_platform_data {
	unsigned int sda_pin;
	unsigned int scl_pin;
	int udelay;
	int timeout;
	unsigned int flags;
};

/* The part of a request to a network device that MII requests use. */
struct ifreq {
	char ifr_name[IFNAMSIZ];
	union {
		struct mii_ioctl_data mii;
		void* data;
	} ifr_ifru;
};
static inline struct mii_ioctl_data* if_mii(struct ifreq* rq) { return &rq->ifr_ifru.mii; }
#endif
