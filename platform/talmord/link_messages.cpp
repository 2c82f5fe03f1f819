/*
 * Turns a request's routing around: its source path becomes the reply's destination and its
 * destination the source, added to the payload the caller passes in.
 */
#include "platform/talmord/link_messages.h"

#include "platform/courier/keys.h"

namespace talmord {

zt::message linkReply(const zt::message& request, zt::message reply)
{
	reply.insert_vector(zt::SYS_TO, request.get<std::vector<uint32_t>>(zt::SYS_SOURCE));
	reply.insert_vector(zt::SYS_SOURCE, request.get<std::vector<uint32_t>>(zt::SYS_TO));
	reply.insert(zt::SYS_IS_REPLY, true);
	reply.insert(zt::SYS_REQID, request.get<uint32_t>(zt::SYS_REQID));
	reply.insert(zt::SYS_COMMAND, request.get<uint32_t>(zt::SYS_COMMAND));
	return reply;
}

}  // namespace talmord
