/* LED class devices and triggers. An LED bound to a trigger follows the
 * trigger's events; each trigger's list of LEDs is guarded by its lock. */
#ifndef _LINUX_LEDS_H
#define _LINUX_LEDS_H
#include <linux/list.h>
#include <linux/spinlock.h>
struct device;
enum led_brightness { LED_OFF = 0, LED_HALF = 127, LED_FULL = 255 };
struct led_trigger;
struct led_classdev {
	const char *name;
	int brightness;
	int max_brightness;
	int flags;
	void (*brightness_set)(struct led_classdev *led_cdev, enum led_brightness brightness);
	enum led_brightness (*brightness_get)(struct led_classdev *led_cdev);
	int (*blink_set)(struct led_classdev *led_cdev, unsigned long *delay_on, unsigned long *delay_off);
	struct device *dev;
	struct list_head node; /* the stand-in's list of LED devices */
	const char *default_trigger;
	struct led_trigger *trigger;
	struct list_head trig_list; /* entry in the trigger's led_cdevs */
	void *trigger_data;
};
struct led_trigger {
	const char *name;
	void (*activate)(struct led_classdev *led_cdev);
	void (*deactivate)(struct led_classdev *led_cdev);
	rwlock_t leddev_list_lock;
	struct list_head led_cdevs;
	struct list_head next_trig;
};
int led_classdev_register(struct device *parent, struct led_classdev *led_cdev);
void led_classdev_unregister(struct led_classdev *led_cdev);
void led_set_brightness(struct led_classdev *led_cdev, enum led_brightness value);
int led_trigger_register(struct led_trigger *trigger);
void led_trigger_unregister(struct led_trigger *trigger);
void led_trigger_event(struct led_trigger *trigger, enum led_brightness event);
#endif
