/* The SFP cage: the PHY operations of its port (transmitter, module detect,
 * loss of signal, the module's identification), its device's MII ioctl and
 * the wiring that probe sets up and remove takes down. */
#include "socswitch.h"
#include <linux/gpio.h>
#include <linux/workqueue.h>

/* The position in this array is also the index into sfp_gpio_labels and priv->gpio_held, so the
   three must keep the same order and length. */
static const unsigned int sfp_gpios[3] = {GPIO_SFP_TX_DISABLE, GPIO_SFP_DETECT, GPIO_SFP_RX_LOSS};
static const char* const sfp_gpio_labels[3] = {"sfp tx disable", "sfp module detect", "sfp rx lose"};

/* The SFP device's operations: the framework's table with an MII ioctl. */
static struct net_device_ops sfp_netdev_ops;

/* Calls the nearest inherited version of op. The walk starts at this table's parent, not at the
   table itself, so sfp_disable can call disable without calling itself. Ancestors that leave op
   null are skipped, and if none has it nothing happens. The ## drops the comma when op takes no
   argument besides phy. */
#define PARENT_CALL(phy, op, ...)                                                                                      \
	do {                                                                                                               \
		const struct phy_ops* o_;                                                                                      \
		for (o_ = soc_sfp_phy_ops.parent; o_; o_ = o_->parent)                                                         \
			if (o_->op) {                                                                                              \
				o_->op(phy, ##__VA_ARGS__);                                                                            \
				break;                                                                                                 \
			}                                                                                                          \
	} while (0)

static int is_sfp(struct switch_phy* phy) { return (phy->port->flags & SWITCH_PORT_SFP) != 0; }

/* The detect line is active low: 0 means a module sits in the cage. */
int soc_sfp_module_present(void) { return gpio_get_value(GPIO_SFP_DETECT) == 0; }

static void sfp_enable(struct switch_phy* phy)
{
	if (is_sfp(phy))
		gpio_set_value(GPIO_SFP_TX_DISABLE, 0);
	/* In the standard control register 0x1200 is auto-negotiation enable (0x1000) plus restart
	   (0x0200); the write also clears the power-down bit. */
	phy_cl22_wr(phy, 0, 0x1200);
}

static void sfp_disable(struct switch_phy* phy)
{
	if (is_sfp(phy))
		gpio_set_value(GPIO_SFP_TX_DISABLE, 1);
	PARENT_CALL(phy, disable);
}

static void sfp_restart(struct switch_phy* phy) { PARENT_CALL(phy, restart); }

static int module_is_100base_fx(const struct switch_phy* phy)
{
	/* Without a valid EEPROM copy the answer is 0, which sfp_status turns into 1000 Mbit/s. */
	return phy->eeprom_valid && ((phy->eeprom[6] >> 4 & 1) || phy->eeprom[12] == 1);
}

/* Picks the MAC mode from the module's identification (SFF-8472 layout). */
static void set_mac_mode(struct switch_phy* phy)
{
	int sgmii, fx;

	if (!phy->eeprom_valid)
		phy_read_eeprom(phy, 0, 0);
	/* A failed read leaves the mode as it was; the next status call that gets here tries again. */
	if (!phy->eeprom_valid)
		return;
	sgmii = phy->eeprom[6] >> 3 & 1;
	fx = module_is_100base_fx(phy);
	printk("%s: set mac mode sgmii:%u 100base-fx:%u\n", phy->port->dev->name, sgmii, fx);
	/* With byte 6 = 0x10, sgmii is 0 and fx is 1, which gives 6. With 0x18 both are 1, sgmii wins
	   and the value is 2, as for modules with neither. */
	phy_cl22_mod(phy, 0x1f, 0xf, fx && !sgmii ? 6 : 2);
}

static void check_cpu_ports(struct switch_device* sw, int present)
{
	int wanted = present ? 1 : 2;

	if (wanted == sw->cpu_port_count)
		return;
	printk("%s: schedule restart to reconfigure cpu ports %u->%u\n", sw->name, sw->cpu_port_count, wanted);
	/* The count is not changed here. Status calls that still see the old count may queue the work
	   again, but schedule_work does nothing while it is already pending. */
	schedule_work(&sw->restart_work);
}

static void sfp_status(struct switch_phy* phy, struct phy_status* st)
{
	struct soc_private* priv = soc_priv(phy->port->sw);
	int present;

	/* The parent fills the status first, because the lines below overwrite parts of it for the
	   cage. */
	PARENT_CALL(phy, status, st);
	if (!is_sfp(phy))
		return;
	st->port_type = 3;
	st->supported = 0x40;
	st->autoneg = 1;
	st->sfp_flags = 0;
	present = soc_sfp_module_present();
	if (present) {
		st->sfp_flags |= 1;
		if (!(phy->flags & SWITCH_PHY_OWN_MAC_MODE))
			set_mac_mode(phy);
	} else if (priv) {
		i2c_sfp_reset(&priv->sfp);
	}
	/* Loss of signal overrides the link the parent reported. It has to come before the speed
	   block, which then leaves the parent's speed and duplex alone. */
	if (gpio_get_value(GPIO_SFP_RX_LOSS)) {
		st->sfp_flags |= 2;
		st->link = 0;
	}
	if (st->link) {
		st->speed = module_is_100base_fx(phy) ? 100 : 1000;
		st->full_duplex = 1;
		/* With auto-negotiation off, the configured speed and duplex replace the ones derived from
		   the module. */
		if (phy->autoneg == 0) {
			st->speed = phy->speed;
			st->full_duplex = phy->full_duplex;
		}
	}
	check_cpu_ports(phy->port->sw, present);
}

static int sfp_read(struct switch_phy* phy, int a, int b, int c)
{
	struct soc_private* priv = soc_priv(phy->port->sw);

	if (!is_sfp(phy) || !priv)
		return 0;
	return i2c_sfp_get(&priv->sfp, a, (u16)b, (u16)c);
}

static int sfp_write(struct switch_phy* phy, int a, int b, int c)
{
	struct soc_private* priv = soc_priv(phy->port->sw);

	if (!is_sfp(phy) || !priv)
		return 0;
	return i2c_sfp_set(&priv->sfp, a, (u16)b, (u16)c);
}

const struct phy_ops soc_sfp_phy_ops = {
	.parent = &phy_default_ops,
	.enable = sfp_enable,
	.disable = sfp_disable,
	.restart = sfp_restart,
	.status = sfp_status,
	.sfp_read = sfp_read,
	.sfp_write = sfp_write,
};

/* The framework's port devices keep their port as private data. */
static int sfp_ioctl(struct net_device* dev, struct ifreq* req, int cmd)
{
	struct switch_port* port = dev->ml_priv;

	return generic_mii_ioctl(&port->mii, if_mii(req), cmd, NULL);
}

static void attach_gpios(struct switch_device* sw, struct soc_private* priv)
{
	int i, err;

	for (i = 0; i < 3; i++) {
		err = gpio_request(sfp_gpios[i], sfp_gpio_labels[i]);
		if (err)
			printk("%s: gpio_request %d: %d\n", sw->name, sfp_gpios[i], err);
		/* Only lines obtained here are marked as held, so detach does not free a line that belongs
		   to someone else. */
		priv->gpio_held[i] = !err;
	}
	/* Driving 1 keeps the transmitter off until sfp_enable sets the line to 0. */
	gpio_direction_output(GPIO_SFP_TX_DISABLE, 1);
	gpio_direction_input(GPIO_SFP_DETECT);
	gpio_direction_input(GPIO_SFP_RX_LOSS);
}

static void attach_i2c_bus(struct switch_device* sw, struct soc_private* priv)
{
	/* Filled by position: SDA on pin 3, SCL on pin 4, a 5 microsecond delay, a timeout of one
	   jiffy and no flags. The size check below stops the build if the kernel's struct has another
	   size. */
	struct i2c_gpio_platform_data data = {3, 4, 5, 1, 0};
	struct platform_device* dev;

	BUILD_BUG_ON(sizeof(data) != 20);
	/* The platform core copies the data, so a struct on the stack is enough. */
	dev = platform_device_register_data(NULL, "i2c-gpio", 0, &data, sizeof(data));
	if (IS_ERR(dev)) {
		printk("%s: platform_device_register_data: %ld\n", sw->name, PTR_ERR(dev));
		/* An error pointer becomes NULL, so that detach needs only a null test. */
		dev = NULL;
	}
	priv->i2c_bus = dev;
}

int soc_sfp_attach(struct switch_device* sw)
{
	struct soc_private* priv = soc_priv(sw);
	struct net_device* dev = sw->sfp_port->dev;

	priv->sfp_saved_ops = dev->netdev_ops;
	/* The device's table is const, so a copy is changed instead. The copy is static and therefore
	   serves a single SFP device. */
	sfp_netdev_ops = *dev->netdev_ops;
	sfp_netdev_ops.ndo_do_ioctl = sfp_ioctl;
	dev->netdev_ops = &sfp_netdev_ops;
	attach_gpios(sw, priv);
	attach_i2c_bus(sw, priv);
	i2c_sfp_reset(&priv->sfp);
	priv->sfp_after = 0;
	return 0;
}

/* Undoes attach; the device gets its own operations back, so that nothing
 * points into this module once it is gone. */
void soc_sfp_detach(struct switch_device* sw)
{
	struct soc_private* priv = soc_priv(sw);
	int i;

	if (priv->i2c_bus)
		platform_device_unregister(priv->i2c_bus);
	priv->i2c_bus = NULL;
	for (i = 0; i < 3; i++)
		if (priv->gpio_held[i])
			gpio_free(sfp_gpios[i]);
	if (priv->sfp_saved_ops)
		sw->sfp_port->dev->netdev_ops = priv->sfp_saved_ops;
}
