/* The maker's switch framework as the stand-in keeps it: registered switch
 * types, the PHY routines over a switch's MDIO callbacks, the default PHY
 * operations, the SFP module's I2C access and a trace of what was asked. */
#include "internal.h"
#include "switch_internal.h"
#include <linux/list.h>
#include <linux/switch.h>

static LIST_HEAD(switch_types);
/* One NUL-terminated string. Each append starts at its terminator, and clearing it means writing a
   terminator at the front. */
static char trace[8192];
static unsigned char sfp_eeprom[SWITCH_EEPROM_SIZE];
static int sfp_eeprom_size;

void kh_switch_trace_add(const char *fmt, ...)
{
	size_t used = strlen(trace);
	va_list ap;

	va_start(ap, fmt);
	/* The size given is the room left after the present text, so once the buffer is full, later
	   entries are cut and the trace keeps its beginning. */
	vsnprintf(trace + used, sizeof(trace) - used, fmt, ap);
	va_end(ap);
}

const char *kh_switch_trace(void)
{
	return trace;
}

void kh_switch_trace_clear(void)
{
	trace[0] = 0;
}

static int is_registered_switch(const struct switch_type *type)
{
	struct list_head *p;

	/* The search compares node addresses and reads nothing from the type itself, so it also works
	   for a type whose list links were not yet set up. */
	list_for_each (p, &switch_types)
		if (p == &type->list)
			return 1;
	return 0;
}

int register_switch_type(struct switch_type *type)
{
	/* An injected failure comes before the list is touched, so a refused registration leaves
	   nothing to undo. */
	if (kh_host_should_fail("register_switch_type"))
		return -ENOMEM;
	if (is_registered_switch(type))
		return -EEXIST;
	/* Adding at the tail is what lets kh_switch_last_type find the newest type through
	   switch_types.prev. */
	list_add_tail(&type->list, &switch_types);
	return 0;
}

void unregister_switch_type(struct switch_type *type)
{
	/* list_del writes through the node's own links, so membership is settled first and an unknown
	   type is reported instead. */
	if (!is_registered_switch(type)) {
		kh_fault("unregister_switch_type of a type not registered");
		return;
	}
	list_del(&type->list);
}

int kh_switch_types_registered(void)
{
	struct list_head *p;
	int n = 0;

	list_for_each (p, &switch_types)
		n++;
	return n;
}

struct switch_type *kh_switch_last_type(void)
{
	/* In an empty list prev points at the head itself, and container_of would then make up a type
	   around it. */
	if (list_empty(&switch_types))
		return NULL;
	return container_of(switch_types.prev, struct switch_type, list);
}

int phy_cl22_rd(struct switch_phy *phy, int reg)
{
	struct switch_device *sw = phy->port->sw;

	return sw->mdio_read(sw->mdio_dev, phy->addr, reg);
}

void phy_cl22_wr(struct switch_phy *phy, int reg, int value)
{
	struct switch_device *sw = phy->port->sw;

	sw->mdio_write(sw->mdio_dev, phy->addr, reg, (u16)value);
}

void phy_cl22_mod(struct switch_phy *phy, int reg, int clear, int set)
{
	/* Bits are cleared before they are set, so a bit named in both masks ends up set. With 0x1200
	   in the register, clear 0x1000 and set 0x0800 write back 0x0a00. */
	phy_cl22_wr(phy, reg, (phy_cl22_rd(phy, reg) & ~clear) | set);
}

int phy_read_eeprom(struct switch_phy *phy, int page, int offset)
{
	kh_switch_trace_add("eeprom read %d\n", phy->addr);
	/* The flag drops before the module check, so a failed read does not leave an earlier image
	   marked valid. */
	phy->eeprom_valid = 0;
	if (!sfp_eeprom_size)
		return -EIO;
	memset(phy->eeprom, 0, sizeof(phy->eeprom));
	memcpy(phy->eeprom, sfp_eeprom, sfp_eeprom_size);
	phy->eeprom_valid = 1;
	return 0;
}

void kh_sfp_module_eeprom(const unsigned char *data, int size)
{
	if (size > SWITCH_EEPROM_SIZE)
		size = SWITCH_EEPROM_SIZE;
	/* Zero or a negative size stores 0, which makes phy_read_eeprom answer -EIO; data is not read
	   in that case and may be NULL. */
	sfp_eeprom_size = size > 0 ? size : 0;
	if (sfp_eeprom_size)
		memcpy(sfp_eeprom, data, sfp_eeprom_size);
}

/* The default PHY: power down on disable, restart autonegotiation, and the
 * link from the basic status register. */
static void default_disable(struct switch_phy *phy)
{
	kh_switch_trace_add("phy default disable %d\n", phy->addr);
	phy_cl22_wr(phy, 0, 0x800);
}

static void default_restart(struct switch_phy *phy)
{
	kh_switch_trace_add("phy default restart %d\n", phy->addr);
	/* 0x1200 is autonegotiation enable (0x1000) together with restart (0x0200) in the basic
	   control register. */
	phy_cl22_wr(phy, 0, 0x1200);
}

static void default_status(struct switch_phy *phy, struct phy_status *status)
{
	kh_switch_trace_add("phy default status %d\n", phy->addr);
	/* The link alone comes from the chip model; speed and duplex are fixed values. */
	status->link = (phy_cl22_rd(phy, 1) & 0x4) != 0;
	status->speed = 1000;
	status->full_duplex = 1;
}

const struct phy_ops phy_default_ops = {
	.disable = default_disable,
	.restart = default_restart,
	.status = default_status,
};

void i2c_sfp_reset(struct i2c_sfp *sfp)
{
	kh_switch_trace_add("i2c_sfp_reset\n");
	memset(sfp, 0, sizeof(*sfp));
}

int i2c_sfp_get(struct i2c_sfp *sfp, int a, u16 b, u16 c)
{
	kh_switch_trace_add("i2c_sfp_get %d %u %u\n", a, b, c);
	return b;
}

int i2c_sfp_set(struct i2c_sfp *sfp, int a, u16 b, u16 c)
{
	kh_switch_trace_add("i2c_sfp_set %d %u %u\n", a, b, c);
	return 0;
}

void kh_reset_switch(void)
{
	/* The head is emptied without visiting the linked types, since their memory need not still be
	   valid between tests. */
	INIT_LIST_HEAD(&switch_types);
	trace[0] = 0;
	sfp_eeprom_size = 0;
	kh_switch_reset_harness();
}
