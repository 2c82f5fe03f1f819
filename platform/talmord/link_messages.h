// Messages as they cross a management connection between routers: what one
// bus stamped on them stays behind (the far broker stamps its own), and the
// replies an end makes itself.
#pragma once

#include <string>

#include "platform/courier/keys.h"
#include "platform/courier/message.h"

namespace talmord {

// msg without the identity and broker fields its bus stamped (user,
// permission bits, sender address, the served number it came through).
// Inline: the server's forwarding to a router strips the same.
inline zt::message withoutStamps(zt::message msg)
{
	for (uint32_t key : {zt::SYS_USER, zt::SYS_PERMISSIONS, zt::SYS_SENDER_ADDR, zt::BUS_VIA})
		msg.remove(key);
	return msg;
}

// The reply to request as an end of a link sends it itself: addressed to the
// request's sender, its id and command carried back.
zt::message linkReply(const zt::message& request, zt::message reply);

}  // namespace talmord
