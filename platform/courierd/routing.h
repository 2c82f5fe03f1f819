// The broker's rewriting of messages: the stamps on a forwarded message and the
// shape of the broker's own answers (hello, replies, no-handler errors, departure
// notices). Pure functions on zt::message; the sockets live in broker.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/courier/handler.h"
#include "platform/courier/message.h"
#include "platform/courierd/users.h"

namespace courierd {

using Path = std::vector<uint32_t>;

// "103,15": a path as the broker's error texts and log lines name it, cut short.
using zt::pathText;

// What the broker writes on a message for its next hop, to be set over the
// message's own fields: SYS_TO with its first element consumed, SYS_SOURCE
// with the sender's connection number in front, and the sender's identity,
// which overwrites whatever the client wrote. to and source are the
// message's SYS_TO and SYS_SOURCE as it arrived.
zt::message forwardStamps(Path to, Path source, uint32_t senderNumber, const Identity& sender);

// A reply from the broker itself to request: back along the request's
// SYS_SOURCE, from [0], with its request id and command.
zt::message brokerReply(const zt::message& request, zt::message body = {});

// True when the sender waits for an answer to m (a request, not a reply).
bool awaitsReply(const zt::message& m);

// The immediate error for a request to a path that nobody serves.
zt::message noHandlerReply(const zt::message& request, const Path& path);
// The answer to a request whose destination is missing, empty or not a list
// of numbers (present: it has one, of the wrong kind or empty).
zt::message badDestinationReply(const zt::message& request, bool present);

// The broker's answer to a successful hello.
zt::message helloReply(uint32_t number, const Identity& identity);

// The notice every other connection gets when one goes away.
zt::message disconnectNotice(uint32_t departedNumber);

// The notice a client connection gets, addressed to its process, when the
// broker dropped count notifications to it while its user left too much
// unread.
zt::message lostNotificationsNotice(uint32_t count);

}  // namespace courierd
