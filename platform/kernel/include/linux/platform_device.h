#ifndef _LINUX_PLATFORM_DEVICE_H
#define _LINUX_PLATFORM_DEVICE_H
#include <linux/device.h>
#include <linux/err.h>
struct resource;
struct platform_device {
	const char *name;
	int id;
	struct device dev;
	size_t data_size;             /* the stand-in's copy of the platform data */
	struct platform_device *next; /* the stand-in's list */
};
struct platform_device_info {
	struct device *parent;
	const char *name;
	int id;
	const struct resource *res;
	unsigned int num_res;
	const void *data;
	size_t size_data;
	u64 dma_mask;
};
/* The data is copied; the result is a device or an ERR_PTR. */
struct platform_device *platform_device_register_full(const struct platform_device_info *info);
void platform_device_unregister(struct platform_device *pdev);
static inline struct platform_device *platform_device_register_data(struct device *parent, const char *name, int id,
	const void *data, size_t size)
{
	struct platform_device_info info = {parent, name, id, 0, 0, data, size, 0};
	return platform_device_register_full(&info);
}
#endif
