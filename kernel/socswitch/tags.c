/* The four-byte switch tag that frames carry between the SoC's MACs and the
 * switch, in place of the EtherType, and the transmit hook every frame
 * leaves through. */
#include "socswitch.h"
#include <linux/module.h>

#define ETH_ADDRS 12 /* destination and source address */
#define TAG_LEN 4
#define TAG_LEARNING_OFF 0x40
#define PORT_UNTAGGED_CPU 5
#define SELECTOR_UNCHANGED 2

/* Filled by the SoC's Ethernet MAC driver; read only here. */
int (*soc_mac_xmit_fast)(struct switch_port* port, struct switch_frame* frame, int selector);
EXPORT_SYMBOL(soc_mac_xmit_fast);

static u8 tag_kind_of(const u8* data)
{
	u16 type = data[ETH_ADDRS] << 8 | data[ETH_ADDRS + 1];

	if (type == 0x8100)
		return 1;
	if (type == 0x88a8)
		return 2;
	return 0;
}

int soc_xmit(struct switch_port* port, struct switch_frame* frame, u64 value)
{
	int (*hook)(struct switch_port*, struct switch_frame*, int) = soc_mac_xmit_fast;
	u8 kind, *tag;

	/* Until the MAC driver is there, nothing can leave: the frame is
	 * dropped as it is. */
	if (!hook)
		return -ENODEV;
	if (port->num == PORT_UNTAGGED_CPU)
		return hook(port, frame, SELECTOR_UNCHANGED);
	if (frame->len < ETH_ADDRS + 2)
		return -EINVAL;
	kind = tag_kind_of(frame->data);
	if (kind == 0) {
		frame->data -= TAG_LEN;
		frame->len += TAG_LEN;
		memmove(frame->data, frame->data + TAG_LEN, ETH_ADDRS);
		frame->data[ETH_ADDRS + 2] = 0;
		frame->data[ETH_ADDRS + 3] = 0;
	}
	tag = frame->data + ETH_ADDRS;
	tag[0] = kind;
	tag[1] = port->learning ? 0 : TAG_LEARNING_OFF;
	if (value)
		return hook(port, frame, port->sw->cpu_port_count);
	tag[1] |= 1u << port->num;
	return hook(port, frame, port->cpu_choice);
}

int soc_rx_tag(void* unused, struct switch_frame* frame)
{
	u8* tag = frame->data + ETH_ADDRS;
	int port;

	/* Too short to carry a tag: nothing to take off. */
	if (frame->len < ETH_ADDRS + TAG_LEN)
		return 0;
	port = tag[1] & 7;
	switch (tag[0] & 3) {
	case 0:
		memmove(frame->data + TAG_LEN, frame->data, ETH_ADDRS);
		frame->data += TAG_LEN;
		frame->len -= TAG_LEN;
		break;
	case 1:
		tag[0] = 0x81;
		tag[1] = 0x00;
		break;
	default:
		tag[0] = 0x88;
		tag[1] = 0xa8;
		break;
	}
	return port;
}
