/* LED trigger groups: four LED devices "group0".."group3", each driving
 * eight triggers "groupN.0".."groupN.7" as a level meter. */
#include <linux/errno.h>
#include <linux/leds.h>
#include <linux/module.h>

#define GROUPS 4
#define GROUP_TRIGGERS 8

struct ledbank_group;

struct ledbank_trigger {
	struct led_trigger trigger;
	char name[9];
	struct ledbank_group *group;
	int registered;
};

struct ledbank_group {
	char name[8];
	struct led_classdev cdev;
	struct ledbank_trigger triggers[GROUP_TRIGGERS];
	int registered;
};

static struct ledbank_group groups[GROUPS];

/* The trigger's LED list changes when LEDs are bound or unbound, so it is
 * read under the trigger's own lock. */
static int trigger_has_leds(struct ledbank_trigger *t)
{
	int bound;

	if (!t->registered)
		return 0;
	read_lock(&t->trigger.leddev_list_lock);
	bound = !list_empty(&t->trigger.led_cdevs);
	read_unlock(&t->trigger.leddev_list_lock);
	return bound;
}

static void ledbank_set(struct led_classdev *cdev, enum led_brightness brightness)
{
	struct ledbank_group *g = container_of(cdev, struct ledbank_group, cdev);
	int bound[GROUP_TRIGGERS], n = 0, k = 0, i;

	for (i = 0; i < GROUP_TRIGGERS; i++) {
		bound[i] = trigger_has_leds(&g->triggers[i]);
		n += bound[i];
	}
	for (i = 0; i < GROUP_TRIGGERS; i++) {
		if (!bound[i])
			continue;
		led_trigger_event(&g->triggers[i].trigger, k * 255 / n < (int)brightness ? LED_FULL : LED_OFF);
		k++;
	}
}

static int __init ledbank_init(void)
{
	unsigned int i, j;

	for (i = 0; i < GROUPS; i++) {
		struct ledbank_group *g = &groups[i];

		snprintf(g->name, sizeof(g->name), "group%u", i);
		g->cdev.name = g->name;
		g->cdev.brightness_set = ledbank_set;
		g->registered = led_classdev_register(NULL, &g->cdev) == 0;
		g->cdev.max_brightness = LED_FULL;
		for (j = 0; j < GROUP_TRIGGERS; j++) {
			struct ledbank_trigger *t = &g->triggers[j];

			snprintf(t->name, sizeof(t->name), "group%u.%u", i, j);
			t->trigger.name = t->name;
			t->group = g;
			t->registered = led_trigger_register(&t->trigger) == 0;
		}
	}
	return 0;
}

/* Only what registered is unregistered: a name another driver holds stays
 * that driver's. */
static void __exit ledbank_exit(void)
{
	unsigned int i, j;

	for (i = 0; i < GROUPS; i++) {
		struct ledbank_group *g = &groups[i];

		if (g->registered)
			led_classdev_unregister(&g->cdev);
		g->registered = 0;
		for (j = 0; j < GROUP_TRIGGERS; j++) {
			if (g->triggers[j].registered)
				led_trigger_unregister(&g->triggers[j].trigger);
			g->triggers[j].registered = 0;
		}
	}
}

module_init(ledbank_init);
module_exit(ledbank_exit);
MODULE_LICENSE("GPL");
