// Where a message came from, as far as the receiver can trust it. Only the
// broker writes the identity stamps and the first element of SYS_SOURCE (the
// sending connection's number, which for a served path is that path's first
// element); a client controls everything else it sends, replies and
// notifications included.
#pragma once

#include <cstdint>

#include "platform/courier/handler.h"

namespace zt {

// True when msg was forwarded from another connection (it bears the broker's
// stamps). Messages built in this process or by the broker itself bear none.
bool fromPeer(const message& msg);

// The sender's permission bits: the broker's stamp, or PERM_ALL for a message
// with no stamp (built inside this process, so trusted).
uint32_t senderBits(const message& msg);

// True when msg did not come from a peer, or came from the connection that
// number names.
bool fromConnection(const message& msg, uint32_t number);

// True when msg did not come from a peer, or came from remote itself or from a
// handler above it in the same process (its stamped source is a prefix of remote).
bool fromPath(const message& msg, const Path& remote);

}  // namespace zt
