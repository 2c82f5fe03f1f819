/*
 * Builds the header fields put on forwarded frames and the messages the broker sends in its own
 * name. Nothing here sends or keeps state: the caller delivers what it gets. The error replies
 * share brokerReply, which turns the request's source path into the destination.
 */
#include "platform/courierd/routing.h"

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"

namespace courierd {

using zt::message;

message forwardStamps(Path to, Path source, uint32_t senderNumber, const Identity& sender)
{
	message stamps;
	// Each hop moves the path on by one: with to {7, 3} and source {5} from connection 12, the
	// receiver gets to {3} and source {12, 5}, the way back for a reply. An empty destination
	// stays empty, as erasing from it would be undefined.
	if (!to.empty())
		to.erase(to.begin());
	stamps.insert_vector(zt::SYS_TO, std::move(to));
	source.insert(source.begin(), senderNumber);
	stamps.insert_vector(zt::SYS_SOURCE, std::move(source));
	stamps.insert(zt::SYS_USER, sender.user);
	stamps.insert(zt::SYS_PERMISSIONS, sender.bits);
	// Every peer is local: the broker listens on a Unix socket only.
	zt::Addr6 loopback;
	loopback.bytes[15] = 1;
	stamps.insert(zt::SYS_SENDER_ADDR, loopback);
	return stamps;
}

message brokerReply(const message& request, message body)
{
	message reply = std::move(body);
	reply.insert_vector(zt::SYS_TO, request.get<Path>(zt::SYS_SOURCE));
	reply.insert_vector(zt::SYS_SOURCE, Path{zt::BUS_BROKER});
	reply.insert(zt::SYS_IS_REPLY, true);
	// Copied only when present, so a reply to a request without an id carries none instead of a
	// zero.
	for (uint32_t key : {zt::SYS_REQID, zt::SYS_COMMAND})
		if (request.has(key))
			reply.insert(key, request.get<uint32_t>(key));
	return reply;
}

// A reply does not count as awaiting one, even with both flags set.
bool awaitsReply(const message& m) { return m.get<bool>(zt::SYS_WANTS_REPLY) && !m.get<bool>(zt::SYS_IS_REPLY); }

message noHandlerReply(const message& request, const Path& path)
{
	return brokerReply(request, zt::errorMsg(zt::ERR_NO_HANDLER, "no handler for path " + pathText(path)));
}

message badDestinationReply(const message& request, bool present)
{
	return brokerReply(request,
		zt::errorMsg(zt::ERR_BAD_ARGUMENT, present ? "destination is not a list of numbers" : "no destination"));
}

message helloReply(uint32_t number, const Identity& identity)
{
	message reply;
	reply.insert(zt::SYS_COMMAND, zt::BUS_CMD_HELLO);
	reply.insert(zt::SYS_IS_REPLY, true);
	reply.insert(zt::BUS_CONN_NUMBER, number);
	reply.insert(zt::SYS_USER, identity.user);
	reply.insert(zt::SYS_PERMISSIONS, identity.bits);
	return reply;
}

message disconnectNotice(uint32_t departedNumber)
{
	message notice;
	// Empty because the notice is for the receiving connection itself, with no further hop.
	notice.insert_vector(zt::SYS_TO, Path{});
	notice.insert_vector(zt::SYS_SOURCE, Path{zt::BUS_BROKER});
	notice.insert(zt::SYS_COMMAND, zt::BUS_CMD_DISCONNECTED);
	notice.insert_vector(zt::BUS_DEPARTED, Path{departedNumber});
	return notice;
}

message lostNotificationsNotice(uint32_t count)
{
	message notice;
	notice.insert_vector(zt::SYS_TO, Path{});
	notice.insert_vector(zt::SYS_SOURCE, Path{zt::BUS_BROKER});
	notice.insert(zt::SYS_COMMAND, zt::BUS_CMD_NOTIFICATIONS_LOST);
	notice.insert(zt::BUS_LOST, count);
	return notice;
}

}  // namespace courierd
