/* Register access. The chip answers at MDIO PHY address 31: register 31
 * selects a page of 64 bytes, the low half of a 32-bit register sits at
 * MDIO register (address >> 2) & 0xf and the high half at register 16.
 * Before probe the MDIO callbacks are called one by one; afterwards every
 * access goes through the private data's batch list in one call. */
#include "socswitch.h"

#define CHIP_PHY 31
#define PAGE_REG 31
#define HIGH_REG 16

static u16 page_of(u32 addr)
{
	return (addr >> 6) & 0x3ff;
}

static u16 low_reg_of(u32 addr)
{
	return (addr >> 2) & 0xf;
}

void soc_phy_wr(struct switch_device *sw, int phy, int reg, u16 value)
{
	sw->mdio_write(sw->mdio_dev, phy & 0x1f, reg & 0x1f, value);
}

u16 soc_phy_rd(struct switch_device *sw, int phy, int reg)
{
	return sw->mdio_read(sw->mdio_dev, phy & 0x1f, reg & 0x1f);
}

static void batch_put(struct soc_private *priv, int read, int phy, u16 reg, u16 value)
{
	struct switch_mdio_op *op = &priv->batch[priv->batch_count++];

	op->ctrl = (read ? SWITCH_MDIO_READ : 0) | SWITCH_MDIO_PHY(phy);
	op->reg = reg;
	op->val = value;
}

/* Appends one register access as a group of three entries and returns the
 * group's first entry. The end marker must still fit after it; a list that
 * would not hold it is a bug, after which the list is run to make room. */
static int batch_group(struct switch_device *sw, int read, u32 addr, u32 value)
{
	struct soc_private *priv = soc_priv(sw);
	int first;

	if (priv->batch_count + 3 >= BATCH_MAX) {
		BUG();
		soc_run_batch(sw);
	}
	first = priv->batch_count;
	batch_put(priv, 0, CHIP_PHY, PAGE_REG, page_of(addr));
	batch_put(priv, read, CHIP_PHY, low_reg_of(addr), value & 0xffff);
	batch_put(priv, read, CHIP_PHY, HIGH_REG, value >> 16);
	return first;
}

int soc_queue_read(struct switch_device *sw, u32 addr)
{
	return batch_group(sw, 1, addr, 0);
}

u32 soc_queued_value(struct switch_device *sw, int group)
{
	struct soc_private *priv = soc_priv(sw);

	return (u32)priv->batch[group + 2].val << 16 | priv->batch[group + 1].val;
}

void soc_run_batch(struct switch_device *sw)
{
	struct soc_private *priv = soc_priv(sw);
	struct switch_mdio_op *end = &priv->batch[priv->batch_count];

	end->ctrl = SWITCH_MDIO_END;
	end->reg = 0;
	end->val = 0;
	sw->mdio_batch(sw->mdio_dev, priv->batch);
	priv->batch_count = 0;
}

u32 soc_rd(struct switch_device *sw, u32 addr)
{
	u16 low, high;
	int group;

	if (soc_priv(sw)) {
		group = soc_queue_read(sw, addr);
		soc_run_batch(sw);
		return soc_queued_value(sw, group);
	}
	soc_phy_wr(sw, CHIP_PHY, PAGE_REG, page_of(addr));
	low = soc_phy_rd(sw, CHIP_PHY, low_reg_of(addr));
	high = soc_phy_rd(sw, CHIP_PHY, HIGH_REG);
	return (u32)high << 16 | low;
}

void soc_wr(struct switch_device *sw, u32 addr, u32 value)
{
	if (soc_priv(sw)) {
		batch_group(sw, 0, addr, value);
		soc_run_batch(sw);
		return;
	}
	soc_phy_wr(sw, CHIP_PHY, PAGE_REG, page_of(addr));
	soc_phy_wr(sw, CHIP_PHY, low_reg_of(addr), value & 0xffff);
	soc_phy_wr(sw, CHIP_PHY, HIGH_REG, value >> 16);
}

void soc_rmw(struct switch_device *sw, u32 addr, u32 clear, u32 set)
{
	soc_wr(sw, addr, (soc_rd(sw, addr) & ~clear) | set);
}

/* Clause-45 registers of a PHY through its clause-22 registers 13 and 14. */
void soc_mmd_wr(struct switch_device *sw, int phy, int device, int reg, u16 value)
{
	soc_phy_wr(sw, phy, 13, device);
	soc_phy_wr(sw, phy, 14, reg);
	soc_phy_wr(sw, phy, 13, 0x4000 | device);
	soc_phy_wr(sw, phy, 14, value);
}
