// The replies an end of a management connection between routers makes
// itself; what every message loses as it crosses is the connection's wire
// contract (management_link_wire.h).
#pragma once

#include <string>

#include "platform/courier/message.h"
#include "platform/wire/management_link_wire.h"

namespace talmord {

// The reply to request as an end of a link sends it itself: addressed to the
// request's sender, its id and command carried back.
zt::message linkReply(const zt::message& request, zt::message reply);

}  // namespace talmord
