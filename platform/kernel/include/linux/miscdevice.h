/*
 * Describes a miscellaneous character device by minor number, name and file operations;
 * registering and deregistering take the same structure.
 */
#ifndef _LINUX_MISCDEVICE_H
#define _LINUX_MISCDEVICE_H
#include <linux/fs.h>
#include <linux/list.h>
#define WATCHDOG_MINOR 130
#define MISC_DYNAMIC_MINOR 255
struct miscdevice {
	int minor;
	const char *name;
	const struct file_operations *fops;
	struct list_head list;
	struct device *parent;
	struct device *this_device;
	const char *nodename;
	umode_t mode;
};
int misc_register(struct miscdevice *misc);
int misc_deregister(struct miscdevice *misc);
#endif
