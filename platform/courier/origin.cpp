/*
 * Judges a message's origin by its stamps: SYS_PERMISSIONS marks one from a peer, and only then is
 * SYS_SOURCE compared.
 */
#include "platform/courier/origin.h"

#include <algorithm>

#include "platform/courier/keys.h"

namespace zt {

bool fromPeer(const message& msg) { return msg.has(SYS_PERMISSIONS); }

uint32_t senderBits(const message& msg) { return msg.get<uint32_t>(SYS_PERMISSIONS, PERM_ALL); }

bool fromConnection(const message& msg, uint32_t number)
{
	if (!fromPeer(msg))
		return true;
	Path source = msg.get<std::vector<uint32_t>>(SYS_SOURCE);
	return !source.empty() && source.front() == number;
}

bool fromPath(const message& msg, const Path& remote)
{
	if (!fromPeer(msg))
		return true;
	Path source = msg.get<std::vector<uint32_t>>(SYS_SOURCE);
	// The size test keeps std::equal inside remote: source {5} matches remote {5, 9}, {5, 9, 2}
	// does not.
	return !source.empty() && source.size() <= remote.size() &&
		std::equal(source.begin(), source.end(), remote.begin());
}

}  // namespace zt
