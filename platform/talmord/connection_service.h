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
#include "platform/wire/talmord_wire.h"

namespace talmord {

// Connections one opener may hold open at once, unless told otherwise.
constexpr size_t kDefaultLinksPerOpener = 256;

class ServiceLooper;

// Serves [2] on looper; connections go only to addresses allowed lets
// through, at most linksPerOpener of them per opener.
void installConnectionService(ServiceLooper& looper, const zt::AllowList& allowed,
	size_t linksPerOpener = kDefaultLinksPerOpener);

}  // namespace talmord
