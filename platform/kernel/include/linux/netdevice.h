/* Network devices: the stand-in keeps a table of them by name, which the
 * harness fills. */
#ifndef _LINUX_NETDEVICE_H
#define _LINUX_NETDEVICE_H
#include <linux/device.h>
/* Counts the terminating NUL, so a name has at most 15 characters. */
#define IFNAMSIZ 16
struct net_device;
struct ifreq;
struct sk_buff;
typedef int netdev_tx_t;
/* Operations of a device, 36 entries; the thirteenth is the ioctl. */
struct net_device_ops {
	int (*ndo_init)(struct net_device *dev);
	void (*ndo_uninit)(struct net_device *dev);
	int (*ndo_open)(struct net_device *dev);
	int (*ndo_stop)(struct net_device *dev);
	netdev_tx_t (*ndo_start_xmit)(struct sk_buff *skb, struct net_device *dev);
	u16 (*ndo_select_queue)(struct net_device *dev, struct sk_buff *skb);
	void (*ndo_change_rx_flags)(struct net_device *dev, int flags);
	void (*ndo_set_rx_mode)(struct net_device *dev);
	void (*ndo_set_multicast_list)(struct net_device *dev);
	int (*ndo_set_mac_address)(struct net_device *dev, void *addr);
	int (*ndo_validate_addr)(struct net_device *dev);
	int (*ndo_fast_xmit)(struct sk_buff *skb, struct net_device *dev);
	int (*ndo_do_ioctl)(struct net_device *dev, struct ifreq *ifr, int cmd);
	/* Fills the table up: 13 named operations and these 23 make 36. Naming another operation means
	   taking one slot from here, and the order above must stay, since it fixes each offset. */
	void *ndo_more[23];
};
struct net_device {
	char name[IFNAMSIZ];
	unsigned int flags;
	unsigned int priv_flags;
	unsigned char dev_addr[6];
	unsigned int mtu;
	const struct net_device_ops *netdev_ops;
	void *ml_priv;
	struct device dev;
	struct net_device *next; /* the stand-in's table */
};
struct net {
	int unused;
};
extern struct net init_net;
/* By the kernel's contract a successful lookup takes a reference, which the caller gives back with
   dev_put. */
struct net_device *dev_get_by_name(struct net *net, const char *name);
void dev_put(struct net_device *dev);
/* Returns the stored ml_priv pointer, not an address behind the structure, so ml_priv has to be
   set before a driver uses the result. */
static inline void *netdev_priv(const struct net_device *dev)
{
	return dev->ml_priv;
}
#endif
