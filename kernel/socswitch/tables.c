/* Port MAC control, the ACL rules that keep ports apart, set switched,
 * mirroring and the address table. */
#include "socswitch.h"
#include <linux/delay.h>

#define ACL_START 0x80000000u
#define ACL_PATTERN_WRITE 0x5000
#define ACL_RULE_MASK_WRITE 0x9000
#define ACL_RULE_CTRL_WRITE 0xb000
#define ADDR_BUSY 0x8000
#define ADDR_WRITE 0x8001
#define ADDR_FLUSH 0x8002

void soc_acl_wait(struct switch_device* sw)
{
	int i;

	for (i = 0; i < 100; i++)
		if (!(soc_rd(sw, VLAN_ACL_CTRL) & ACL_START))
			return;
	printk("socswitch: vlan timeout\n");
}

void soc_addr_wait(struct switch_device* sw)
{
	int i;

	for (i = 0; i < 20; i++) {
		if (!(soc_rd(sw, ADDR_TABLE_CTRL) & ADDR_BUSY))
			return;
		udelay(70000);
	}
	printk("socswitch: addr timeout\n");
}

static void acl_command(struct switch_device* sw, u32 function, int index, u32 data1, u32 data2)
{
	soc_wr(sw, VLAN_ACL_DATA1, data1);
	soc_wr(sw, VLAN_ACL_DATA2, data2);
	soc_wr(sw, VLAN_ACL_CTRL, ACL_START | function | index);
	soc_acl_wait(sw);
}

/* data1 holds mask << 16 | data; data2 the source ports (bits 8-15) and the
 * enable bit 19. */
void soc_acl_pattern(struct switch_device* sw, int index, u32 data1, u32 data2)
{
	acl_command(sw, ACL_PATTERN_WRITE, index, data1, data2);
}

void soc_acl_rule(struct switch_device* sw, int index, u64 mask, u32 port_map, int enable)
{
	acl_command(sw, ACL_RULE_MASK_WRITE, index, (u32)mask, (u32)(mask >> 32));
	acl_command(sw, ACL_RULE_CTRL_WRITE, index, (enable << 7) | (port_map << 8), 0);
}

/* Frames that enter the port go to the CPU port in the given slot only:
 * the pattern and rule at the port's number match the port as source. */
void soc_isolate_port(struct switch_device* sw, struct switch_port* port, int cpu_slot)
{
	soc_acl_rule(sw, port->num, 1ULL << port->num, 1u << sw->cpu_port[cpu_slot], 1);
	port->cpu_choice = cpu_slot + 1;
}

static u32 mac_ctrl_of(const struct switch_port* port)
{
	u32 v = MAC_CTRL_LINK_UP;

	if (!port->link)
		return MAC_CTRL_LINK_DOWN;
	if (port->tx_pause)
		v += 0x20;
	if (port->rx_pause)
		v += 0x110;
	if (port->full_duplex)
		v += 2;
	if (port->speed == 100)
		v += 4;
	else if (port->speed == 1000)
		v += 8;
	return v;
}

void soc_link_adjust(struct switch_port* port)
{
	soc_wr(port->sw, PORT_REG(PORT_MAC_CTRL, port->num), mac_ctrl_of(port));
}

void soc_port_stop(struct switch_device* sw, struct switch_port* port, int flag)
{
	if (flag == 0 && !soc_is_cpu_port(sw, port->num))
		soc_wr(sw, PORT_REG(PORT_MAC_CTRL, port->num), MAC_CTRL_LINK_DOWN);
}

void soc_port_features(struct switch_port* port, struct switch_port_features* rec)
{
	rec->supported = (port->flags & SWITCH_PORT_SFP) ? 0x17 : 0;
}

int soc_set_l2mtu(struct switch_device* sw, int mtu)
{
	printk("%s: soc_set_l2mtu: %d\n", sw->name, mtu);
	return 0;
}

/* A static entry for one port when the add flag is set; its removal
 * otherwise. A time-out is not reported. */
void soc_fdb_set(struct switch_device* sw, int port, int unused, const struct switch_fdb_entry* e)
{
	const u8* mac = e->mac;
	int i;

	if (port < 0 || port >= SWITCH_MAX_PORTS)
		return;
	soc_wr(sw, ADDR_TABLE_DATA1, (u32)mac[0] << 24 | mac[1] << 16 | mac[2] << 8 | mac[3]);
	soc_wr(sw, ADDR_TABLE_DATA2, (u32)mac[4] << 24 | mac[5] << 16 | e->vlan);
	soc_wr(sw, ADDR_TABLE_PORTS, e->add ? (0x10u << port) | 0xff00000c : 0);
	soc_wr(sw, ADDR_TABLE_CTRL, ADDR_WRITE);
	for (i = 0; i < 1000; i++) {
		if (!(soc_rd(sw, ADDR_TABLE_CTRL) & ADDR_BUSY))
			break;
		udelay(1);
	}
}

/* Ports in B form one hardware-switched group; every other port talks only
 * to its CPU port. The pattern, the rule and the CPU-port choice of a port
 * all follow its port number, as at reset. */
void soc_set_switched(struct switch_port* port, u64 a, u64 b)
{
	struct switch_device* sw = port->sw;
	u32 a32 = (u32)a, b32 = (u32)b;
	int i;

	/* Before the first reset there is no CPU port to keep ports toward. */
	if (sw->cpu_port_count < 1)
		return;
	soc_wr(sw, ADDR_TABLE_CTRL, ADDR_FLUSH);
	soc_addr_wait(sw);
	for (i = 0; i < sw->cpu_port_count; i++)
		soc_rmw(sw, PORT_REG(PORT_CTRL, sw->cpu_port[i]), 0xff0000, (b32 & 0xff) << 16);
	printk("%s-%s: set switched %llx %llx\n", sw->name, port->dev->name, a, b);
	for (i = 0; i < sw->port_count; i++) {
		struct switch_port* p = sw->ports[i];
		u32 bit = 1u << p->num, group = 0;

		if (soc_is_cpu_port(sw, p->num))
			continue;
		if (b32 & bit) {
			soc_acl_rule(sw, p->num, 0, 0, 0);
			soc_rmw(sw, PORT_REG(PORT_CTRLC, p->num), 0x30, 0);
			group = b32 & (u32)p->port_mask;
		} else if (b) {
			soc_isolate_port(sw, p, 0);
			soc_rmw(sw, PORT_REG(PORT_CTRLC, p->num), 0x30, 0x10);
		} else {
			soc_isolate_port(sw, p, p->num % sw->cpu_port_count);
		}
		if (a32 & bit)
			soc_rmw(sw, PORT_REG(PORT_CTRL, p->num), 0xff0000, (group | sw->cpu_port_mask) << 16);
	}
}

void soc_mirror(struct switch_device* sw)
{
	int source = sw->mirror_source, target = sw->mirror_target;
	u32 forward = 0;
	int i;

	for (i = 0; i < sw->port_count; i++) {
		int num = sw->ports[i]->num;

		soc_rmw(sw, PORT_REG(PORT_CTRL, num), 0x300, num == source ? 0x300 : 0);
	}
	for (i = 0; i < sw->cpu_port_count; i++)
		soc_rmw(sw, PORT_REG(PORT_CTRL, sw->cpu_port[i]), 0x300, source == -2 ? 0x300 : 0);
	if (target == -2)
		forward = 8 | sw->cpu_port[0];
	else if (target != -1)
		forward = 8 | target;
	soc_rmw(sw, MAC_FW_CTRL, 0xf, forward & 0xf);
}
