#include "webtoolkit/engine/session_room.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace ovk {

namespace {

constexpr size_t kNone = SIZE_MAX;

// The seat idle longest among those chosen; kNone when none is.
template <typename Chosen>
size_t idleLongest(const std::vector<SessionSeat>& seats, Chosen chosen)
{
	size_t found = kNone;
	for (size_t i = 0; i < seats.size(); i++) {
		if (chosen(seats[i]) && (found == kNone || seats[i].idleTicks > seats[found].idleTicks))
			found = i;
	}
	return found;
}

}  // namespace

SessionRoom roomForNewSession(const std::vector<SessionSeat>& seats, const std::string& client, size_t total,
	size_t perClient)
{
	std::map<std::string, size_t> held;
	for (const SessionSeat& seat : seats)
		held[seat.address]++;
	auto own = held.find(client);
	const size_t ofClient = own == held.end() ? 0 : own->second;
	if (perClient && ofClient >= perClient)
		return {SessionRoom::Verdict::Refuse, 0, "one address holds " + std::to_string(perClient) + " sessions at most",
			SessionRoom::Bound::PerClient};
	if (!total || seats.size() < total)
		return {};
	// A session the browser never initialized is a page load and no more.
	size_t ended = idleLongest(seats, [](const SessionSeat& seat) { return !seat.initialized; });
	if (ended != kNone)
		return {SessionRoom::Verdict::EndOne, ended, "the oldest one never initialized"};
	size_t most = 0;
	for (const auto& [address, count] : held)
		most = std::max(most, count);
	// Two more, not one: the newcomer then holds no more than the address
	// it took from, and the two never take a session back and forth.
	if (most >= ofClient + 2) {
		ended = idleLongest(seats, [&](const SessionSeat& seat) { return held.at(seat.address) == most; });
		return {SessionRoom::Verdict::EndOne, ended,
			"the one idle longest of an address holding the most (" + std::to_string(most) + ")"};
	}
	return {SessionRoom::Verdict::Refuse, 0,
		"session table full (" + std::to_string(total) + " sessions, every one in use)"};
}

}  // namespace ovk
