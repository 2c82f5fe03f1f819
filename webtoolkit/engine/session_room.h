// Who makes room for a browser's new session when the servlet's session
// table is full. Page loads that never became sessions go first; once every
// session is in use, the address that holds the most gives up its session
// idle longest to an address that holds at least two fewer. Live sessions
// thus cannot keep newcomers out, from however few addresses they are
// held, and an address is never cut below what the one asking holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovk {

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

// Whether a new session of client fits among seats, under at most total
// sessions and perClient of one address (0: no bound).
SessionRoom roomForNewSession(const std::vector<SessionSeat>& seats, const std::string& client, size_t total,
	size_t perClient);

}  // namespace ovk
