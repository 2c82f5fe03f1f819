// Who makes room for a browser's new session when the servlet's session
// table is full. Page loads that never became sessions go first; once every
// session is in use, an address that holds at least two more than the one
// asking gives up its session idle longest, the address holding the most
// first. A session used within the last minute is never ended: a working
// user keeps every session, and the newcomer is turned away instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovk {

// One minute of 10 ms ticks: a session used within it is in use.
constexpr uint32_t kSessionInUseTicks = 6000;

// The most sessions at once, in total and of one client address (0: no
// bound), and how recently used a session must be to be safe from making
// room (ticks of 10 ms; 0: none is).
struct SessionLimits {
	size_t total = 256;
	size_t perClient = 16;
	uint32_t inUseTicks = kSessionInUseTicks;
};

// One session of the table, as the choice sees it.
struct SessionSeat {
	std::string address;  // of the client that started it
	bool initialized;     // the browser's client engine took it up
	uint32_t idleTicks;   // since its last request
};

struct SessionRoom {
	enum class Verdict { Admit, Refuse, EndOne };
	enum class Bound { Total, PerClient };
	Verdict verdict = Verdict::Admit;
	size_t ended = 0;  // EndOne: the index of the seat that makes room
	// Refuse: which bound; EndOne: which session goes, for the log.
	std::string reason;
	Bound bound = Bound::Total;  // Refuse: the bound that refused
};

// Whether a new session of client fits among seats under the limits.
SessionRoom roomForNewSession(const std::vector<SessionSeat>& seats, const std::string& client,
	const SessionLimits& limits);

}  // namespace ovk
