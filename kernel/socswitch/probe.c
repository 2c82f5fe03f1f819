/* Probe and remove: the private data with the batch list, the port LEDs
 * and the SFP cage's wiring. */
#include "socswitch.h"
#include <linux/errno.h>
#include <linux/slab.h>

int soc_probe(struct switch_device* sw)
{
	struct soc_private* priv;

	/* 4096 bytes at most on the 32-bit target. */
	BUILD_BUG_ON(BITS_PER_LONG == 32 && sizeof(*priv) > 4096);
	priv = kzalloc(sizeof(*priv), GFP_ATOMIC);
	if (!priv)
		return -ENOMEM;
	sw->priv = priv;
	soc_leds_register(sw);
	if (sw->sfp_port)
		soc_sfp_attach(sw);
	return 0;
}

void soc_remove(struct switch_device* sw)
{
	struct soc_private* priv = soc_priv(sw);

	if (!priv)
		return;
	soc_leds_unregister(sw);
	if (sw->sfp_port)
		soc_sfp_detach(sw);
	sw->priv = NULL;
	kfree(priv);
}
