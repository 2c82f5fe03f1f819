// The connection service [2]: opens management connections to other routers
// over TCP and relays bus messages both ways. A message to [2, connection id,
// path...] goes to the far router's path; what the far router sends back goes
// only to a sender path that a message over that connection came from, so the
// far router reaches nothing on this bus that did not write to it first.
// Routers run it too, so one router can open onward to the next.
//
// The opener of a connection is the bus connection that opened it, or, for
// an opener that came in through this router's management port, its
// management session. A connection ends when its opener closes it, leaves
// the bus or ends its session; one opener holds a bounded number of them. A
// request over a connection whose link ended is answered "link closed".
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kitbag/allow_list.h"

namespace talmord {

constexpr uint32_t kConnectionService = 2;

// Commands on [2] itself.
constexpr uint32_t kConnCmdOpen = 1001;       // answered {OBJ_ID: connection id, kConnLoggedIn}
constexpr uint32_t kConnCmdClose = 1002;      // OBJ_ID: the connection id
constexpr uint32_t kConnCmdCloseMine = 1003;  // closes every connection of the sender's opener

// Keys of the open request.
constexpr uint32_t kConnAddress = 2;   // be32: the router's address
constexpr uint32_t kConnPort = 3;      // u32: its management port (default 8291)
constexpr uint32_t kConnSecure = 6;    // bool: asked for an encrypted link (in the reply: logged in already)
constexpr uint32_t kConnUser = 7;      // string
constexpr uint32_t kConnPassword = 8;  // string: never logged
constexpr uint32_t kConnLoggedIn = 6;  // bool in the open reply: false, the opener logs in itself

constexpr uint32_t kManagementPort = 8291;
// Connections one opener may hold open at once, unless told otherwise.
constexpr size_t kDefaultLinksPerOpener = 256;

// The error text of a request over a connection whose link ended.
constexpr const char* kLinkClosed = "link closed";

class ServiceLooper;

// Serves [2] on looper; connections go only to addresses allowed lets
// through, at most linksPerOpener of them per opener.
void installConnectionService(ServiceLooper& looper, const zt::AllowList& allowed,
	size_t linksPerOpener = kDefaultLinksPerOpener);

}  // namespace talmord
