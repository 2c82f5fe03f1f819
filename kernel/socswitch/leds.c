/* The port LEDs of one board type: two per port, each one bit of the LED
 * state register, set for dark except on the one LED wired the other way. */
#include "socswitch.h"
#include <asm/bootinfo.h>

static int led_bit(int port, int index)
{
	if (port == 1 && index == 1)
		return 12;
	if (port == 2 && index == 1)
		return 16;
	return 4 * port + index;
}

static void led_brightness_set(struct led_classdev* cdev, enum led_brightness brightness)
{
	struct soc_led* led = container_of(cdev, struct soc_led, cdev);
	u32 bit = 1u << led_bit(led->port, led->index);
	int lit = brightness != 0;
	int set = led->port == 1 && led->index == 1 ? lit : !lit;

	soc_rmw(led->sw, LED_STATE, bit, set ? bit : 0);
}

void soc_leds_register(struct switch_device* sw)
{
	struct soc_private* priv = soc_priv(sw);
	int i, k, err;

	if (mips_machtype != MACH_PORT_LEDS)
		return;
	for (i = 0; i < sw->port_count; i++) {
		struct switch_port* port = sw->ports[i];

		for (k = 0; k < 2; k++) {
			struct soc_led* led = &priv->leds[i][k];

			snprintf(led->name, sizeof(led->name), "%s-led%d", port->dev->name, k);
			led->sw = sw;
			led->port = port->num;
			led->index = k;
			led->cdev.name = led->name;
			led->cdev.brightness_set = led_brightness_set;
			err = led_classdev_register(NULL, &led->cdev);
			if (err)
				printk("%s: led %s: %d\n", sw->name, led->name, err);
			led->registered = !err;
		}
	}
}

void soc_leds_unregister(struct switch_device* sw)
{
	struct soc_private* priv = soc_priv(sw);
	int i, k;

	for (i = 0; i < SWITCH_MAX_PORTS; i++)
		for (k = 0; k < 2; k++)
			if (priv->leds[i][k].registered)
				led_classdev_unregister(&priv->leds[i][k].cdev);
}
