/* The harness's framework: switches of the registered type with their
 * ports, PHYs and network devices, and the type's operations called on them. */
#include "internal.h"
#include "switch_internal.h"
#include <linux/switch.h>

/* The switch, the storage for its ports and its bus share one allocation, so a single free
   releases them all. The sw member's mdio_dev points back to this structure, which is how the MDIO
   callbacks find the bus. The ports array is indexed by switch port number, while sw.ports holds
   pointers in the framework's order. */
struct kh_switch {
	struct switch_device sw;
	struct switch_port ports[SWITCH_MAX_PORTS];
	struct kh_mdio_bus bus;
};

int kh_switch_mac_result;
static unsigned char sent[2048];
/* A length of -1 means the hook has not run since the last reset; 0 would be an empty frame. */
static int sent_len = -1, sent_port, sent_selector;

static u16 bus_read(void *dev, int phy, int reg)
{
	/* dev is the mdio_dev that kh_switch_create set, so it is the whole kh_switch and not the
	   switch_device inside it. */
	struct kh_switch *s = dev;

	return (u16)s->bus.read(s->bus.ctx, phy, reg);
}

static void bus_write(void *dev, int phy, int reg, u16 value)
{
	struct kh_switch *s = dev;

	s->bus.write(s->bus.ctx, phy, reg, value);
}

static void bus_batch(void *dev, struct switch_mdio_op *ops)
{
	struct kh_switch *s = dev;

	/* The cast below hands the operations over as a flat run of 16-bit words. The build stops if
	   the structure gains a field or padding, because the bus would then read entries at the wrong
	   places. */
	BUILD_BUG_ON(sizeof(*ops) != 3 * sizeof(u16));
	s->bus.batch(s->bus.ctx, (unsigned short *)ops);
}

static int port_mdio_read(struct net_device *dev, int phy, int reg)
{
	/* ml_priv is set by setup_port, and these two MII entries depend on it staying the port. They
	   go through the switch's own callbacks, so MII requests and driver accesses reach the same
	   chip model. */
	struct switch_port *port = dev->ml_priv;

	return port->sw->mdio_read(port->sw->mdio_dev, phy, reg);
}

static void port_mdio_write(struct net_device *dev, int phy, int reg, int value)
{
	struct switch_port *port = dev->ml_priv;

	port->sw->mdio_write(port->sw->mdio_dev, phy, reg, (u16)value);
}

static int port_open(struct net_device *dev)
{
	return 0;
}

/* What the framework gives every port device before a driver changes it. */
static const struct net_device_ops port_netdev_ops = {
	.ndo_open = port_open,
};

static void restart_switch(struct work_struct *work)
{
	/* The work item is embedded in the switch, so the switch is recovered from its address. A
	   restart is just noted in the trace, where a test can look for it. */
	struct switch_device *sw = container_of(work, struct switch_device, restart_work);

	kh_switch_trace_add("restart %s\n", sw->name);
}

/* Ties a port to its switch, network device, PHY and MII access before the driver's probe runs.
   The port number also serves as PHY address and MII id, so a bus model sees port 3's PHY at
   address 3. */
static void setup_port(struct kh_switch *s, struct switch_port *port, int num, const char *name)
{
	port->sw = &s->sw;
	port->num = num;
	port->dev = kh_netdev_add(name);
	port->dev->ml_priv = port;
	port->dev->netdev_ops = &port_netdev_ops;
	port->speed = 1000;
	port->full_duplex = 1;
	port->port_mask = 0x7f;
	/* Every port takes the type's SFP operations, not just the one in the SFP cage, so the PHY
	   calls below can be made on any configured port. */
	port->phy.ops = s->sw.type->sfp_phy_ops;
	port->phy.port = port;
	port->phy.addr = num;
	port->phy.autoneg = 1;
	port->mii.phy_id = num;
	port->mii.dev = port->dev;
	port->mii.mdio_read = port_mdio_read;
	port->mii.mdio_write = port_mdio_write;
	/* port_of looks ports up here, so a number becomes usable by the harness calls from this
	   point. */
	s->sw.port_by_num[num] = port;
}

struct kh_switch *kh_switch_create(const struct kh_switch_config *config, const struct kh_mdio_bus *bus)
{
	struct switch_type *type = kh_switch_last_type();
	struct kh_switch *s;
	int i;

	/* A switch needs its type's operation table, so a module must have registered one before this
	   call. */
	if (!type)
		return NULL;
	s = kh_host_alloc(sizeof(*s), 16, 1, 0);
	strlcpy(s->sw.name, config->name, sizeof(s->sw.name));
	/* The bus is copied, so the caller's structure may go away afterwards; what its ctx points to
	   must outlive the switch. */
	s->bus = *bus;
	s->sw.type = type;
	s->sw.mdio_dev = s;
	s->sw.mdio_read = bus_read;
	s->sw.mdio_write = bus_write;
	s->sw.mdio_batch = bus_batch;
	s->sw.user_port_mask = config->user_port_mask;
	/* Port 0 is a real port, so -1 stands for no mirror port here and for no CPU port below. */
	s->sw.mirror_source = -1;
	s->sw.mirror_target = -1;
	s->sw.cpu_port[0] = s->sw.cpu_port[1] = -1;
	INIT_WORK(&s->sw.restart_work, restart_switch);
	/* The index i is the position in the framework's order and num the switch's own number. With
	   ports {4, 0}, the first pass makes sw.ports[0] and port_by_num[4] point at the same port. */
	for (i = 0; i < config->port_count && i < SWITCH_MAX_PORTS; i++) {
		int num = config->ports[i];
		struct switch_port *port = &s->ports[num];

		setup_port(s, port, num, config->port_names[i]);
		s->sw.ports[s->sw.port_count++] = port;
		/* With sfp_port at -1 no port matches, so none gets the flag. */
		if (num == config->sfp_port) {
			port->flags |= SWITCH_PORT_SFP;
			s->sw.sfp_port = port;
		}
	}
	return s;
}

void kh_switch_destroy(struct kh_switch *s)
{
	/* The work item lies inside the block freed next, so it must be cancelled or finished first. */
	cancel_work_sync(&s->sw.restart_work);
	kh_host_free(s);
}

static struct switch_port *port_of(struct kh_switch *s, int num)
{
	/* The range is tested before the array is indexed. A number out of range and one in range that
	   the configuration left out are reported the same way. */
	struct switch_port *port = num >= 0 && num < SWITCH_MAX_PORTS ? s->sw.port_by_num[num] : NULL;

	if (!port)
		kh_fault("switch %s has no port %d", s->sw.name, num);
	return port;
}

int kh_switch_probe(struct kh_switch *s)
{
	return s->sw.type->probe(&s->sw);
}

void kh_switch_remove(struct kh_switch *s)
{
	s->sw.type->remove(&s->sw);
}

void kh_switch_reset(struct kh_switch *s)
{
	s->sw.type->reset(&s->sw);
}

void kh_switch_link_adjust(struct kh_switch *s, int port)
{
	s->sw.type->link_adjust(port_of(s, port));
}

void kh_switch_port_stop(struct kh_switch *s, int port, int flag)
{
	s->sw.type->port_stop(&s->sw, port_of(s, port), flag);
}

unsigned kh_switch_port_features(struct kh_switch *s, int port)
{
	/* The record starts with known values, so a field the driver leaves alone reads as one of them
	   and not as leftover stack contents. */
	struct switch_port_features rec = {0, 0xdead};

	s->sw.type->port_features(port_of(s, port), &rec);
	return rec.supported;
}

int kh_switch_set_l2mtu(struct kh_switch *s, int mtu)
{
	return s->sw.type->set_l2mtu(&s->sw, mtu);
}

void kh_switch_fdb_set(struct kh_switch *s, int port, unsigned short vlan, const unsigned char *mac, int add)
{
	/* The entry lives on this stack, so a driver that needs it after fdb_set returns must copy it.
	   The port goes through as a plain number without the port_of check. */
	struct switch_fdb_entry e;

	e.vlan = vlan;
	memcpy(e.mac, mac, 6);
	e.add = (u8)add;
	s->sw.type->fdb_set(&s->sw, port, 0x5a5a, &e);
}

void kh_switch_set_switched(struct kh_switch *s, int port, unsigned long long a, unsigned long long b)
{
	s->sw.type->set_switched(port_of(s, port), a, b);
}

void kh_switch_mirror(struct kh_switch *s, int source, int target)
{
	/* The mirror operation takes nothing but the switch, so both ports must be stored before the
	   call. */
	s->sw.mirror_source = source;
	s->sw.mirror_target = target;
	s->sw.type->mirror(&s->sw);
}

unsigned kh_switch_reg_read(struct kh_switch *s, unsigned addr)
{
	return s->sw.type->reg_read(&s->sw, addr);
}

void kh_switch_reg_write(struct kh_switch *s, unsigned addr, unsigned value)
{
	s->sw.type->reg_write(&s->sw, addr, value);
}

void kh_switch_update_stats(struct kh_switch *s)
{
	s->sw.type->update_stats(&s->sw);
}

void kh_switch_debug(struct kh_switch *s, unsigned flags, unsigned addr, unsigned value)
{
	s->sw.type->debug(&s->sw, flags, addr, value);
}

int kh_switch_xmit(struct kh_switch *s, int port, unsigned char *data, unsigned short len, unsigned long long value)
{
	/* The frame descriptor lasts for this call alone, while the bytes stay the caller's. A driver
	   may move data back into the room before the frame to insert a tag, so that room must belong
	   to the same buffer. */
	struct switch_frame frame = {data, len};

	return s->sw.type->xmit(port_of(s, port), &frame, value);
}

int kh_switch_rx_tag(struct kh_switch *s, unsigned char *data, unsigned short len, int *offset, int *new_len)
{
	struct switch_frame frame = {data, len};
	/* No switch is passed for the first argument, so the type's rx_tag has to work from the frame
	   alone. If it moves data forward by 4 bytes, the offset comes out as 4, and the length is
	   whatever the driver left in the frame. */
	int port = s->sw.type->rx_tag(NULL, &frame);

	*offset = (int)(frame.data - data);
	*new_len = frame.len;
	return port;
}

static int record_mac_xmit(struct switch_port *port, struct switch_frame *frame, int selector)
{
	/* A longer frame is cut to the buffer, and the cut length is what gets reported: of 3000
	   bytes, 2048 are kept and sent_len is 2048. */
	sent_len = frame->len < sizeof(sent) ? frame->len : sizeof(sent);
	memcpy(sent, frame->data, sent_len);
	sent_port = port->num;
	sent_selector = selector;
	/* The test chooses this result beforehand, so it can see how a driver passes on or handles a
	   failed transmit. */
	return kh_switch_mac_result;
}

void *kh_switch_mac_hook(void)
{
	/* The pointer is untyped because the public header has to do without the kernel's port and
	   frame types. The module's hook variable must have exactly this function's signature. */
	return (void *)record_mac_xmit;
}

int kh_switch_mac_sent(unsigned char *buf, int size, int *port, int *selector)
{
	/* At most size bytes are copied, but the full recorded length is returned, so a result above
	   size tells the caller that buf holds just the beginning. Before any frame buf is left
	   untouched. */
	if (sent_len > 0)
		memcpy(buf, sent, sent_len < size ? sent_len : size);
	*port = sent_port;
	*selector = sent_selector;
	return sent_len;
}

void kh_switch_port_link(struct kh_switch *s, int port, int link, int speed, int full_duplex, int tx_pause,
	int rx_pause)
{
	struct switch_port *p = port_of(s, port);

	/* This stores the link state without telling the driver; kh_switch_link_adjust has to follow
	   for it to act on the change. */
	p->link = link;
	p->speed = speed;
	p->full_duplex = full_duplex;
	p->tx_pause = tx_pause;
	p->rx_pause = rx_pause;
}

void kh_switch_port_learning(struct kh_switch *s, int port, int on)
{
	port_of(s, port)->learning = on;
}

void kh_switch_port_mask(struct kh_switch *s, int port, unsigned long long mask)
{
	port_of(s, port)->port_mask = mask;
}

void kh_switch_port_dev_flags(struct kh_switch *s, int port, unsigned priv_flags)
{
	port_of(s, port)->dev->priv_flags = priv_flags;
}

int kh_switch_port_cpu_choice(struct kh_switch *s, int port)
{
	return port_of(s, port)->cpu_choice;
}

unsigned long long kh_switch_port_counter(struct kh_switch *s, int port, int id)
{
	return port_of(s, port)->counters[id];
}

unsigned long long kh_switch_cpu_counter(struct kh_switch *s, int record, int id)
{
	return s->sw.cpu_records[record].counters[id];
}

const void *kh_switch_port_netdev_ops(struct kh_switch *s, int port)
{
	return port_of(s, port)->dev->netdev_ops;
}

int kh_switch_port_mii_ioctl(struct kh_switch *s, int port, int cmd, unsigned short reg, unsigned short value,
	unsigned short *out)
{
	struct net_device *dev = port_of(s, port)->dev;
	struct ifreq req;
	int ret;

	/* A driver may replace the device's operation table, and the one from setup_port has no ioctl
	   entry. In that case out is left unwritten. */
	if (!dev->netdev_ops->ndo_do_ioctl)
		return -EOPNOTSUPP;
	/* Clearing the request makes val_out read as 0 when the entry returns without filling it in. */
	memset(&req, 0, sizeof(req));
	if_mii(&req)->phy_id = (u16)port;
	if_mii(&req)->reg_num = reg;
	if_mii(&req)->val_in = value;
	ret = dev->netdev_ops->ndo_do_ioctl(dev, &req, cmd);
	*out = if_mii(&req)->val_out;
	return ret;
}

void kh_switch_get_state(struct kh_switch *s, struct kh_switch_state *out)
{
	int i;

	out->cpu_port_count = s->sw.cpu_port_count;
	out->cpu_port_mask = s->sw.cpu_port_mask;
	out->cpu_port[0] = s->sw.cpu_port[0];
	out->cpu_port[1] = s->sw.cpu_port[1];
	for (i = 0; i < SWITCH_MAX_PORTS; i++)
		out->cpu_record_of[i] = s->sw.cpu_record_of[i];
	out->configured_cpu_ports = s->sw.configured_cpu_ports;
	out->has_private_data = s->sw.priv != NULL;
	/* A switch without an SFP port reports zeros in these three fields, so a test cannot tell that
	   from a port whose values are zero. */
	out->sfp_word = s->sw.sfp_port ? s->sw.sfp_port->sfp_word : 0;
	out->sfp_supported[0] = s->sw.sfp_port ? s->sw.sfp_port->supported_counters[0] : 0;
	out->sfp_supported[1] = s->sw.sfp_port ? s->sw.sfp_port->supported_counters[1] : 0;
}

void kh_switch_phy_setup(struct kh_switch *s, int port, unsigned flags, int autoneg, int speed, int full_duplex)
{
	struct switch_phy *phy = &port_of(s, port)->phy;

	/* These are plain stores; nothing reaches the chip until one of the PHY operations below is
	   called. */
	phy->flags = flags;
	phy->autoneg = autoneg;
	phy->speed = speed;
	phy->full_duplex = full_duplex;
}

void kh_switch_phy_enable(struct kh_switch *s, int port)
{
	struct switch_phy *phy = &port_of(s, port)->phy;

	/* The table is read from the PHY at each call, so a table the driver swapped in later is the
	   one used. */
	phy->ops->enable(phy);
}

void kh_switch_phy_disable(struct kh_switch *s, int port)
{
	struct switch_phy *phy = &port_of(s, port)->phy;

	phy->ops->disable(phy);
}

void kh_switch_phy_restart(struct kh_switch *s, int port)
{
	struct switch_phy *phy = &port_of(s, port)->phy;

	phy->ops->restart(phy);
}

void kh_switch_phy_status(struct kh_switch *s, int port, struct kh_phy_report *out)
{
	struct switch_phy *phy = &port_of(s, port)->phy;
	struct phy_status st;

	/* An operation may fill in just part of the status. default_status sets link, speed and
	   full_duplex, and the other fields then report 0. */
	memset(&st, 0, sizeof(st));
	phy->ops->status(phy, &st);
	out->port_type = st.port_type;
	out->supported = st.supported;
	out->autoneg = st.autoneg;
	out->sfp_flags = st.sfp_flags;
	out->link = st.link;
	out->full_duplex = st.full_duplex;
	out->speed = st.speed;
}

int kh_switch_phy_sfp_read(struct kh_switch *s, int port, int a, int b, int c)
{
	struct switch_phy *phy = &port_of(s, port)->phy;

	return phy->ops->sfp_read(phy, a, b, c);
}

int kh_switch_phy_sfp_write(struct kh_switch *s, int port, int a, int b, int c)
{
	struct switch_phy *phy = &port_of(s, port)->phy;

	return phy->ops->sfp_write(phy, a, b, c);
}

void kh_switch_reset_harness(void)
{
	/* Called from kh_reset_switch, so a frame or a chosen result from one test does not show up in
	   the next. */
	sent_len = -1;
	sent_port = sent_selector = 0;
	kh_switch_mac_result = 0;
}
