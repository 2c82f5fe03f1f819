/* GPIO lines, platform devices and the network device table. */
#include <linux/gpio.h>
#include <linux/mii.h>
#include <linux/netdevice.h>
#include <linux/platform_device.h>
#include "internal.h"

#define MAX_GPIOS 64

/* The label pointer is kept, not copied, so the string must outlive its use here. */
struct gpio_line {
	const char *label;
	int requested;
	int output;
	int level;
};

static struct gpio_line gpios[MAX_GPIOS];
static struct platform_device *pdevs;
static struct net_device *netdevs;
struct net init_net;

int gpio_request(unsigned gpio, const char *label)
{
	if (gpio >= MAX_GPIOS)
		return -EINVAL;
	if (gpios[gpio].requested)
		return -EBUSY;
	/* Asked after the real checks and before the line is marked, so an injected failure leaves the
	   line free. */
	if (kh_host_should_fail("gpio_request"))
		return -EBUSY;
	gpios[gpio].requested = 1;
	gpios[gpio].label = label;
	return 0;
}

void gpio_free(unsigned gpio)
{
	if (gpio >= MAX_GPIOS || !gpios[gpio].requested) {
		kh_fault("gpio_free(%u) of a line not requested", gpio);
		return;
	}
	/* Only the claim is dropped; direction and level stay as they were for the next holder. */
	gpios[gpio].requested = 0;
}

int gpio_direction_input(unsigned gpio)
{
	if (gpio >= MAX_GPIOS)
		return -EINVAL;
	gpios[gpio].output = 0;
	return 0;
}

int gpio_direction_output(unsigned gpio, int value)
{
	if (gpio >= MAX_GPIOS)
		return -EINVAL;
	gpios[gpio].output = 1;
	gpios[gpio].level = !!value;
	return 0;
}

int __gpio_get_value(unsigned gpio)
{
	return gpio < MAX_GPIOS ? gpios[gpio].level : 0;
}

void __gpio_set_value(unsigned gpio, int value)
{
	/* The driver sets output lines here and the harness sets input lines through kh_gpio_input, so
	   neither overwrites a level that the other side drives. */
	if (gpio < MAX_GPIOS && gpios[gpio].output)
		gpios[gpio].level = !!value;
}

void kh_gpio_input(unsigned int gpio, int level)
{
	if (gpio < MAX_GPIOS && !gpios[gpio].output)
		gpios[gpio].level = !!level;
}

int kh_gpio_level(unsigned int gpio)
{
	/* Gives -1 for a line out of range, where the driver's __gpio_get_value gives 0. */
	return gpio < MAX_GPIOS ? gpios[gpio].level : -1;
}

int kh_gpio_is_requested(unsigned int gpio)
{
	return gpio < MAX_GPIOS && gpios[gpio].requested;
}

struct platform_device *platform_device_register_full(const struct platform_device_info *info)
{
	struct platform_device *pdev;

	/* Failures come back as error pointers, not NULL, so callers must test with IS_ERR. */
	if (kh_host_should_fail("platform_device_register"))
		return ERR_PTR(-ENOMEM);
	pdev = kh_host_alloc(sizeof(*pdev), 16, 1, 1);
	if (!pdev)
		return ERR_PTR(-ENOMEM);
	pdev->name = info->name;
	pdev->id = info->id;
	/* The platform data is copied, so the caller's buffer may go away after the call; the name is
	   kept by pointer and must stay. */
	if (info->size_data) {
		pdev->dev.platform_data = kh_host_alloc(info->size_data, 16, 0, 1);
		if (!pdev->dev.platform_data) {
			kh_host_free(pdev);
			return ERR_PTR(-ENOMEM);
		}
		memcpy(pdev->dev.platform_data, info->data, info->size_data);
		pdev->data_size = info->size_data;
	}
	pdev->next = pdevs;
	pdevs = pdev;
	return pdev;
}

void platform_device_unregister(struct platform_device *pdev)
{
	struct platform_device **p;

	/* p points at the link that leads to the device, so removing the list head needs no case of
	   its own. */
	for (p = &pdevs; *p; p = &(*p)->next) {
		if (*p == pdev) {
			*p = pdev->next;
			if (pdev->dev.platform_data)
				kh_host_free(pdev->dev.platform_data);
			kh_host_free(pdev);
			return;
		}
	}
	kh_fault("platform_device_unregister of a device not registered");
}

int kh_platform_device_count(const char *name)
{
	struct platform_device *p;
	int n = 0;

	for (p = pdevs; p; p = p->next)
		n += !strcmp(p->name, name);
	return n;
}

/* Hands out the device's own buffer, valid until the device is unregistered. The size is left
   unwritten when no device matches. */
const void *kh_platform_data(const char *name, int id, unsigned long *size)
{
	struct platform_device *p;

	for (p = pdevs; p; p = p->next) {
		if (!strcmp(p->name, name) && p->id == id) {
			if (size)
				*size = p->data_size;
			return p->dev.platform_data;
		}
	}
	return NULL;
}

void *kh_netdev_add(const char *name)
{
	struct net_device *dev = kh_host_alloc(sizeof(*dev), 16, 1, 0);

	strlcpy(dev->name, name, sizeof(dev->name));
	dev->mtu = 1500;
	/* Added at the front, so of two devices with one name dev_get_by_name finds the newer. */
	dev->next = netdevs;
	netdevs = dev;
	return dev;
}

struct net_device *dev_get_by_name(struct net *net, const char *name)
{
	struct net_device *d;

	(void)net;
	for (d = netdevs; d; d = d->next)
		if (!strcmp(d->name, name))
			return d;
	return NULL;
}

/* Nothing to release, since dev_get_by_name takes no reference. */
void dev_put(struct net_device *dev)
{
	(void)dev;
}

int generic_mii_ioctl(struct mii_if_info *mii_if, struct mii_ioctl_data *mii_data, int cmd,
	unsigned int *duplex_changed)
{
	if (duplex_changed)
		*duplex_changed = 0;
	switch (cmd) {
	case SIOCGMIIPHY:
		/* Fills in the PHY address first, so the read it falls into uses this PHY and not the
		   caller's phy_id. */
		mii_data->phy_id = (u16)mii_if->phy_id;
		/* fall through */
	case SIOCGMIIREG:
		mii_data->val_out = (u16)mii_if->mdio_read(mii_if->dev, mii_data->phy_id, mii_data->reg_num);
		return 0;
	case SIOCSMIIREG:
		mii_if->mdio_write(mii_if->dev, mii_data->phy_id, mii_data->reg_num, mii_data->val_in);
		return 0;
	}
	return -EOPNOTSUPP;
}

/* Empties the lists without freeing their records; a device pointer kept across the reset is then
   unknown to platform_device_unregister, which reports a fault. */
void kh_reset_board(void)
{
	memset(gpios, 0, sizeof(gpios));
	pdevs = NULL;
	netdevs = NULL;
}
