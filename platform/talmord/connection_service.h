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
//
// What an opener sends waits in its connection's queue until the far end
// takes it. The queues are charged to one account, per opener, per user and
// in all; a message that would pass a share is not taken (a request is
// answered why), so a far end that does not read costs at most the share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kitbag/allow_list.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

// Connections one opener may hold open at once, unless told otherwise, and
// the most it may be told.
constexpr size_t kDefaultLinksPerOpener = 256;
constexpr size_t kMaxLinksPerOpener = 65536;
// What all connections' queues toward their far ends may hold together,
// unless told otherwise; an opener, and a user, half of it.
constexpr uint64_t kDefaultRelayQueueBytes = 32u << 20;

struct RelayBounds {
	size_t linksPerOpener = kDefaultLinksPerOpener;
	uint64_t queuedBytes = kDefaultRelayQueueBytes;
};

class ServiceLooper;

// Serves [2] on looper; connections go only to addresses allowed lets
// through, within bounds.
void installConnectionService(ServiceLooper& looper, const zt::AllowList& allowed, const RelayBounds& bounds = {});

}  // namespace talmord
