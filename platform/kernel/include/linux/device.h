/*
 * Reduces a device to its initial name and two untyped pointers.
 */
#ifndef _LINUX_DEVICE_H
#define _LINUX_DEVICE_H
#include <linux/types.h>
struct device {
	const char *init_name;
	void *platform_data;
	void *driver_data;
};
#endif
