/* LED class devices and triggers. The harness adds plain LEDs that record
 * their brightness, binds them to triggers, and sets any LED's brightness. */
#include <linux/leds.h>
#include <linux/list.h>
#include "internal.h"

/* Keeps LEDs and triggers on two lists and carries brightness from a trigger to the LEDs bound to
   it. bind and unbind keep an LED's trigger pointer in step with its place on the trigger's own
   list, changing that list under the trigger's lock and running the activate and deactivate
   callbacks after releasing it. LEDs and triggers added by the harness pass through the same
   registration as a driver's. */
static LIST_HEAD(leds);
static LIST_HEAD(triggers);

struct harness_led {
	struct led_classdev cdev;
	/* Storage for the name, since cdev.name is only a pointer. Names are cut to 31 characters. */
	char name[32];
};

struct harness_trigger {
	struct led_trigger trigger;
	char name[32];
};

static struct led_classdev *led_named(const char *name)
{
	struct led_classdev *l;

	list_for_each_entry (l, &leds, node)
		if (!strcmp(l->name, name))
			return l;
	return NULL;
}

static struct led_trigger *trigger_named(const char *name)
{
	struct led_trigger *t;

	list_for_each_entry (t, &triggers, next_trig)
		if (!strcmp(t->name, name))
			return t;
	return NULL;
}

static int is_registered_trigger(struct led_trigger *trigger)
{
	struct led_trigger *t;

	list_for_each_entry (t, &triggers, next_trig)
		if (t == trigger)
			return 1;
	return 0;
}

/* Caps the value at the LED's maximum, so 300 becomes 255 on an LED with a maximum of 255. The
   value is recorded even if the LED has no brightness_set callback. */
void led_set_brightness(struct led_classdev *led_cdev, enum led_brightness value)
{
	if ((int)value > led_cdev->max_brightness)
		value = led_cdev->max_brightness;
	led_cdev->brightness = value;
	if (led_cdev->brightness_set)
		led_cdev->brightness_set(led_cdev, value);
}

static void unbind(struct led_classdev *led)
{
	struct led_trigger *t = led->trigger;

	if (!t)
		return;
	write_lock(&t->leddev_list_lock);
	list_del(&led->trig_list);
	write_unlock(&t->leddev_list_lock);
	/* Cleared before deactivate runs, so the callback sees an LED that is already unbound. */
	led->trigger = NULL;
	if (t->deactivate)
		t->deactivate(led);
}

static void bind(struct led_classdev *led, struct led_trigger *t)
{
	/* An LED has a single trig_list node and can be on one trigger's list only, so it leaves the
	   old one first. Binding to the same trigger again moves it to the tail and runs both
	   callbacks. */
	unbind(led);
	write_lock(&t->leddev_list_lock);
	list_add_tail(&led->trig_list, &t->led_cdevs);
	write_unlock(&t->leddev_list_lock);
	led->trigger = t;
	if (t->activate)
		t->activate(led);
}

int led_classdev_register(struct device *parent, struct led_classdev *led_cdev)
{
	(void)parent;
	if (kh_host_should_fail("led_classdev_register"))
		return -ENOMEM;
	if (led_named(led_cdev->name))
		return -EEXIST;
	/* Zero stands for a maximum the driver left unset. */
	if (!led_cdev->max_brightness)
		led_cdev->max_brightness = LED_FULL;
	list_add_tail(&led_cdev->node, &leds);
	led_cdev->trigger = NULL;
	return 0;
}

void led_classdev_unregister(struct led_classdev *led_cdev)
{
	/* Compares the pointer too: an unregistered LED that shares its name with a registered one is
	   still a fault. */
	if (led_named(led_cdev->name) != led_cdev) {
		kh_fault("led_classdev_unregister of %s that is not registered", led_cdev->name);
		return;
	}
	unbind(led_cdev);
	list_del(&led_cdev->node);
}

int led_trigger_register(struct led_trigger *trigger)
{
	if (kh_host_should_fail("led_trigger_register"))
		return -ENOMEM;
	if (trigger_named(trigger->name))
		return -EEXIST;
	rwlock_init(&trigger->leddev_list_lock);
	INIT_LIST_HEAD(&trigger->led_cdevs);
	list_add_tail(&trigger->next_trig, &triggers);
	return 0;
}

void led_trigger_unregister(struct led_trigger *trigger)
{
	struct led_classdev *l, *n;

	if (!is_registered_trigger(trigger)) {
		kh_fault("led_trigger_unregister of %s that is not registered", trigger->name);
		return;
	}
	list_del(&trigger->next_trig);
	/* The safe form of the loop is needed because unbind takes the current LED off the list being
	   walked. */
	list_for_each_entry_safe (l, n, &trigger->led_cdevs, trig_list) {
		unbind(l);
		led_set_brightness(l, LED_OFF);
	}
}

void led_trigger_event(struct led_trigger *trigger, enum led_brightness event)
{
	struct led_classdev *l;

	if (!trigger)
		return;
	/* The lock stays read-held while brightness_set callbacks run, so a callback that binds or
	   unbinds an LED of this trigger would fault in write_lock. */
	read_lock(&trigger->leddev_list_lock);
	list_for_each_entry (l, &trigger->led_cdevs, trig_list)
		led_set_brightness(l, event);
	read_unlock(&trigger->leddev_list_lock);
}

int kh_led_add(const char *name)
{
	struct harness_led *h = kh_host_alloc(sizeof(*h), 16, 1, 0);

	/* The memory comes zeroed, so the LED has no brightness_set callback and registration raises
	   its maximum to LED_FULL. */
	strlcpy(h->name, name, sizeof(h->name));
	h->cdev.name = h->name;
	return led_classdev_register(NULL, &h->cdev);
}

int kh_led_trigger_add(const char *trigger)
{
	struct harness_trigger *h = kh_host_alloc(sizeof(*h), 16, 1, 0);

	strlcpy(h->name, trigger, sizeof(h->name));
	h->trigger.name = h->name;
	return led_trigger_register(&h->trigger);
}

/* Returns -1 for an unknown name, which keeps it apart from 0, an LED that is off. */
int kh_led_brightness(const char *name)
{
	struct led_classdev *l = led_named(name);
	return l ? l->brightness : -1;
}

int kh_led_set(const char *name, int brightness)
{
	struct led_classdev *l = led_named(name);

	if (!l)
		return -ENODEV;
	led_set_brightness(l, (enum led_brightness)brightness);
	return 0;
}

int kh_led_bind(const char *led, const char *trigger)
{
	struct led_classdev *l = led_named(led);
	struct led_trigger *t = trigger_named(trigger);

	if (!l || !t)
		return -ENODEV;
	bind(l, t);
	return 0;
}

int kh_led_trigger_exists(const char *trigger)
{
	return trigger_named(trigger) != NULL;
}

int kh_led_exists(const char *name)
{
	return led_named(name) != NULL;
}

void kh_reset_leds(void)
{
	INIT_LIST_HEAD(&leds);
	INIT_LIST_HEAD(&triggers);
}
