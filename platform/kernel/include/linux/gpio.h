/* GPIO lines of the SoC. The harness drives input levels and reads outputs. */
#ifndef _LINUX_GPIO_H
#define _LINUX_GPIO_H
#include <linux/types.h>
int gpio_request(unsigned gpio, const char *label);
void gpio_free(unsigned gpio);
int gpio_direction_input(unsigned gpio);
int gpio_direction_output(unsigned gpio, int value);
int __gpio_get_value(unsigned gpio);
void __gpio_set_value(unsigned gpio, int value);
#define gpio_get_value(g) __gpio_get_value(g)
#define gpio_set_value(g, v) __gpio_set_value(g, v)
#endif
