/*
 * Structures for reaching a network PHY's management registers: the request that names a PHY, a
 * register and its values, and the interface description whose mdio_read and mdio_write callbacks
 * let generic_mii_ioctl work with different drivers.
 */
#ifndef _LINUX_MII_H
#define _LINUX_MII_H
#include <linux/types.h>
struct net_device;
struct mii_ioctl_data {
	__u16 phy_id;
	__u16 reg_num;
	__u16 val_in;
	__u16 val_out;
};
struct mii_if_info {
	int phy_id;
	int advertising;
	int phy_id_mask;
	int reg_num_mask;
	unsigned int full_duplex : 1;
	unsigned int force_media : 1;
	unsigned int supports_gmii : 1;
	struct net_device *dev;
	int (*mdio_read)(struct net_device *dev, int phy_id, int location);
	void (*mdio_write)(struct net_device *dev, int phy_id, int location, int val);
};
#define SIOCGMIIPHY 0x8947
#define SIOCGMIIREG 0x8948
#define SIOCSMIIREG 0x8949
int generic_mii_ioctl(struct mii_if_info *mii_if, struct mii_ioctl_data *mii_data, int cmd,
	unsigned int *duplex_changed);
#endif
