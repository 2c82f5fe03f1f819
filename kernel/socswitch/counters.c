/* Port counters: deltas of the switch's 32-bit MIB registers, and for the
 * SFP port the frame engine's own counters, added to the framework's
 * 64-bit counters of the port and of its CPU-port record. */
#include "socswitch.h"
#include <asm/io.h>
#include <linux/jiffies.h>

#define REFRESH_MIN_JIFFIES 90
#define FE_COUNTERS 0x1e102440
#define FE_COUNTER_REGS 17

/* clang-format off */
#define ID(flag, id) { flag, id, NULL }
#define NAMED(flag, name) { flag, -1, name }
#define TABLE_END { -1, -1, NULL }

static const struct switch_counter fe_counters[] = {
	ID(0, 16), NAMED(0, "rx_byte^32"), ID(0, 44), NAMED(0, "rx_packet^32"),
	ID(1, 15), ID(1, 3), ID(1, 5), ID(1, 14),
	NAMED(1, "csum error"), ID(1, 1), NAMED(1, "tx skip"), ID(1, 53),
	ID(0, 29), NAMED(0, "tx_byte^32"), ID(0, 52), NAMED(0, "tx_packet^32"),
	TABLE_END,
};

const struct switch_counter soc_port_counters[] = {
	ID(0, 55), ID(0, 57), ID(0, 52), ID(0, 19), ID(0, 17), ID(0, 30), ID(0, 33), ID(0, 32),
	ID(0, 35), ID(0, 36), ID(0, 31), ID(0, 18), ID(0, 21), ID(0, 22), ID(0, 23), ID(0, 24),
	ID(0, 25), ID(0, 26), ID(0, 29),
	NAMED(0, "tx byte^32"), NAMED(0, "skip1"), NAMED(0, "skip2"), NAMED(0, "skip3"), NAMED(0, "skip4"),
	ID(0, 51), NAMED(1, "filtered"),
	ID(0, 44), ID(0, 2), ID(0, 0), ID(0, 4), ID(0, 3), ID(0, 5), ID(0, 6), ID(0, 14),
	ID(0, 50), ID(0, 1), ID(0, 7), ID(0, 8), ID(0, 9), ID(0, 10), ID(0, 11), ID(0, 12),
	ID(0, 16),
	NAMED(0, "rx byte^32"), NAMED(1, "rx ctrl drop"), NAMED(1, "rx ingress drop"), NAMED(1, "rx arl drop"),
	TABLE_END,
};
/* clang-format on */

static void set_bit128(u64 *mask, int bit)
{
	mask[bit / 64] |= 1ULL << (bit % 64);
}

void soc_sfp_supported_counters(struct switch_port *port)
{
	const struct switch_counter *c;
	int bit;

	for (c = fe_counters; c->flag != -1; c++)
		if (c->id >= 0)
			set_bit128(port->supported_counters, c->id);
	for (bit = 61; bit <= 64; bit++)
		set_bit128(port->supported_counters, bit);
}

/* The frame engine's registers count since they were last read. */
static void add_frame_engine(struct switch_port *port)
{
	u32 regs[FE_COUNTER_REGS];
	int i;

	for (i = 0; i < FE_COUNTER_REGS; i++)
		regs[i] = readl((void __iomem *)KSEG1ADDR(FE_COUNTERS + 4 * i));
	for (i = 0; fe_counters[i].flag != -1; i++)
		if (fe_counters[i].id >= 0)
			port->counters[fe_counters[i].id] += regs[i];
}

/* Only the entries with a counter id are read; their last values are kept
 * in table order, one after the other. */
static void add_mib_deltas(struct switch_device *sw, int p, struct switch_port *port)
{
	struct soc_private *priv = soc_priv(sw);
	int group[MIB_COUNTED];
	int i, n;

	for (i = 0, n = 0; soc_port_counters[i].flag != -1; i++) {
		if (soc_port_counters[i].id < 0)
			continue;
		if (WARN_ON(n == MIB_COUNTED))
			break;
		group[n++] = soc_queue_read(sw, PORT_REG(PORT_MIB, p) + 4 * i);
	}
	soc_run_batch(sw);
	for (i = 0, n = 0; soc_port_counters[i].flag != -1 && n < MIB_COUNTED; i++) {
		int id = soc_port_counters[i].id;
		u32 value, delta;

		if (id < 0)
			continue;
		value = soc_queued_value(sw, group[n]);
		delta = value - priv->mib_last[p][n]; /* modulo 2^32: a wrap still counts right */
		priv->mib_last[p][n++] = value;
		if (port)
			port->counters[id] += delta;
		if (soc_is_cpu_port(sw, p))
			sw->cpu_records[sw->cpu_record_of[p]].counters[id] += delta;
	}
}

void soc_update_stats(struct switch_device *sw)
{
	struct soc_private *priv = soc_priv(sw);
	int p;

	if (!priv)
		return;
	if (priv->last_refresh && !time_after(jiffies, priv->last_refresh + REFRESH_MIN_JIFFIES))
		return;
	priv->last_refresh = jiffies;
	for (p = 0; p < SWITCH_MAX_PORTS; p++) {
		struct switch_port *port = sw->port_by_num[p];

		if (port && port->dev && (port->dev->priv_flags & SWITCH_DEV_NO_COUNTERS))
			continue;
		if (port && (port->flags & SWITCH_PORT_SFP))
			add_frame_engine(port);
		else
			add_mib_deltas(sw, p, port);
	}
}
