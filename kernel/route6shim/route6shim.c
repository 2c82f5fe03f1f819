/* A stand-in for ip6_route_output, exported so that modules referring to
 * it load on a kernel built without IPv6 routing. */
#include <linux/module.h>

struct dst_entry;
struct net;
struct sock;
struct flowi6;

/* Never a route: callers get no entry, whatever they ask. */
struct dst_entry *ip6_route_output(struct net *net, const struct sock *sk, struct flowi6 *fl6)
{
	return NULL;
}
EXPORT_SYMBOL(ip6_route_output);

static int __init route6shim_init(void)
{
	return 0;
}

static void __exit route6shim_exit(void)
{
}

module_init(route6shim_init);
module_exit(route6shim_exit);
MODULE_LICENSE("GPL");
