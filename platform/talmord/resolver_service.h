// The resolver service [14]: names to IPv4 addresses (command 3) and an
// address to its names (command 4) through NameLookups, for the server's
// DNS probes and device look-ups. The DNS servers come from the system's
// resolver configuration, or from the request (keys 1 and 2); either way only
// servers in the allow-list are asked. Without a server named in the request
// the hosts file answers what DNS did not. A request's size is bounded, and
// the look-ups in flight are charged per requester, per user and in all, so
// that one user's flood leaves room for another's; a requester's look-ups
// end when it leaves the bus.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/courier/looper.h"
#include "platform/courier/reply_route.h"
#include "platform/kitbag/allow_list.h"
#include "platform/talmord/name_lookups.h"
#include "platform/talmord/requester_work.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

class ResolverService {
public:
	// The most one request may be (a name of 255 bytes and a few numbers).
	static constexpr size_t kMaxRequestBytes = 4096;
	// Look-ups at once asked on the bus, and the bytes they hold; one user,
	// or one requester, half of either.
	static constexpr uint32_t kMaxLookups = NameLookups::kMaxInFlight;
	static constexpr uint64_t kMaxLookupBytes = 16u << 20;

	ResolverService(zt::Looper& looper, zt::AllowList allowed);

	// The looper's command hook: commands 3 and 4 start a look-up (their
	// reply comes later, or now for a refused request), kCmdResolverCounters
	// answers at once; nullopt for others.
	std::optional<zt::message> command(const zt::message& request, uint32_t command);
	// A peer left the bus: its look-ups end unanswered and their share goes.
	void requesterLeft(const zt::Path& departed) { work_.departed(departed); }

private:
	std::optional<zt::message> refusal(const zt::message& request, uint32_t command) const;
	void answer(uint64_t work, const zt::ReplyRoute& route, const NameLookups::Answer& found);

	zt::Looper& looper_;
	zt::AllowList allowed_;
	// The look-ups' charges, and how each ends when its requester leaves.
	RequesterWork work_;
	// Last: destroying it answers the open look-ups, which reply through the looper.
	NameLookups lookups_;
};

}  // namespace talmord
