/* The switch type that the module registers with the switch framework. */
#include "socswitch.h"
#include <linux/module.h>

static struct switch_type soc_switch_type = {
	.params = {14, 1, 4, 1, 2044},
	.port_counters = soc_port_counters,
	.sfp_phy_ops = &soc_sfp_phy_ops,
	.set_switched = soc_set_switched,
	.port_stop = soc_port_stop,
	.xmit = soc_xmit,
	.link_adjust = soc_link_adjust,
	.port_features = soc_port_features,
	.fdb_set = soc_fdb_set,
	.reset = soc_reset,
	.probe = soc_probe,
	.remove = soc_remove,
	.rx_tag = soc_rx_tag,
	.set_l2mtu = soc_set_l2mtu,
	.mirror = soc_mirror,
	.reg_read = soc_rd,
	.reg_write = soc_wr,
	.update_stats = soc_update_stats,
	.debug = soc_debug,
};

/* Only a type the framework took may be handed back at exit. */
static int type_registered;

static int __init socswitch_init(void)
{
	int err = register_switch_type(&soc_switch_type);

	type_registered = err == 0;
	if (err)
		printk(KERN_ERR "socswitch: switch type not registered: %d\n", err);
	return 0;
}

static void __exit socswitch_exit(void)
{
	if (type_registered)
		unregister_switch_type(&soc_switch_type);
	type_registered = 0;
}

module_init(socswitch_init);
module_exit(socswitch_exit);
MODULE_LICENSE("GPL");
