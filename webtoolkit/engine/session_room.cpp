#include "webtoolkit/engine/session_room.h"

#include "webtoolkit/engine/session_clock.h"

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

SessionRoom roomForNewSession(const std::vector<SessionSeat>& seats, const std::string& client,
	const SessionLimits& limits)
{
	std::map<std::string, size_t> held;
	for (const SessionSeat& seat : seats)
		held[seat.address]++;
	auto own = held.find(client);
	const size_t ofClient = own == held.end() ? 0 : own->second;
	if (limits.perClient && ofClient >= limits.perClient)
		return {SessionRoom::Verdict::Refuse, 0,
			"one address holds " + std::to_string(limits.perClient) + " sessions at most",
			SessionRoom::Bound::PerClient};
	if (!limits.total || seats.size() < limits.total)
		return {};
	// A session the browser never initialized is a page load and no more:
	// nobody works in it, and a flood of page loads must not keep out the
	// next browser.
	size_t ended = idleLongest(seats, [](const SessionSeat& seat) { return !seat.initialized; });
	if (ended != kNone)
		return {SessionRoom::Verdict::EndOne, ended, "the oldest one never initialized"};
	// Two more, not one: the newcomer then holds no more than the address it
	// took from, and the two never take a session back and forth. A session
	// used within the window is someone's work, which no newcomer outweighs.
	bool anyOutOfUse = false;
	size_t most = 0;
	for (const SessionSeat& seat : seats) {
		if (seat.idleTicks < limits.inUseTicks)
			continue;
		anyOutOfUse = true;
		if (held.at(seat.address) >= ofClient + 2)
			most = std::max(most, held.at(seat.address));
	}
	const std::string full = "session table full (" + std::to_string(limits.total) + " sessions, ";
	if (!anyOutOfUse)
		return {SessionRoom::Verdict::Refuse, 0, full + "every one in use)"};
	if (!most)
		return {SessionRoom::Verdict::Refuse, 0, full + "those out of use of addresses holding fewer than two more)"};
	ended = idleLongest(seats,
		[&](const SessionSeat& seat) { return seat.idleTicks >= limits.inUseTicks && held.at(seat.address) == most; });
	return {SessionRoom::Verdict::EndOne, ended,
		"the one idle longest (" + std::to_string(seats[ended].idleTicks / (1000 / kMsPerTick)) +
			" s) of an address holding " + std::to_string(most)};
}

}  // namespace ovk
