// The connection service [2]: opens management connections to other routers
// over TCP and relays bus messages both ways. A message to [2, connection id,
// path...] goes to the far router's path; what the far router sends back goes
// only to a sender path that a message over that connection came from, so the
// far router reaches nothing on this bus that did not write to it first.
// Routers run it too, so one router can open onward to the next.
#pragma once

#include <cstdint>

#include "platform/kitbag/allow_list.h"

namespace talmord {

constexpr uint32_t kConnectionService = 2;

// Commands on [2] itself.
constexpr uint32_t kConnCmdOpen = 1001;   // answered {OBJ_ID: connection id, kConnLoggedIn}
constexpr uint32_t kConnCmdClose = 1002;  // OBJ_ID: the connection id

// Keys of the open request.
constexpr uint32_t kConnAddress = 2;   // be32: the router's address
constexpr uint32_t kConnPort = 3;      // u32: its management port (default 8291)
constexpr uint32_t kConnSecure = 6;    // bool: asked for an encrypted link (in the reply: logged in already)
constexpr uint32_t kConnUser = 7;      // string
constexpr uint32_t kConnPassword = 8;  // string: never logged
constexpr uint32_t kConnLoggedIn = 6;  // bool in the open reply: false, the opener logs in itself

constexpr uint32_t kManagementPort = 8291;

class ServiceLooper;

// Serves [2] on looper; connections go only to addresses allowed lets through.
void installConnectionService(ServiceLooper& looper, const zt::AllowList& allowed);

}  // namespace talmord
