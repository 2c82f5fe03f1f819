// Who makes room for a new session in a full table: page loads first, then
// the address holding the most, never an address at or near the newcomer's
// share, never a session used within the last minute.
#include "webtoolkit/engine/session_room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovk {
namespace {

using Verdict = SessionRoom::Verdict;

// Seats of one address: count sessions, initialized or not, idle from
// firstIdle down by one tick each.
void addSeats(std::vector<SessionSeat>& seats, const std::string& address, size_t count, bool initialized,
	uint32_t firstIdle)
{
	// The first seat of a group is idle longest: three seats from kOut + 50 are idle kOut + 50, +
	// 49 and + 48. firstIdle must be at least count - 1, or the unsigned subtraction wraps to a
	// huge idle time.
	for (size_t i = 0; i < count; i++)
		seats.push_back({address, initialized, uint32_t(firstIdle - i)});
}

// Groups are laid out in the order of the table, so a group's first seat has as its index the sum
// of the counts before it.
struct Group {
	const char* address;
	size_t count;
	bool initialized;
	uint32_t firstIdle;
};

// Idle times out of use and in use, as many ticks from the line between.
constexpr uint32_t kOut = kSessionInUseTicks;
constexpr uint32_t kIn = kSessionInUseTicks - 100;

TEST(SessionRoomTest, ChoosesWhoMakesRoom)
{
	struct Case {
		const char* name;
		std::vector<Group> table;
		const char* client;
		// Zero means no bound. The bound of an address applies even when the table has room left.
		size_t total, perClient;
		Verdict verdict;
		size_t ended;  // the index of the seat that goes, for EndOne
		// Idle times appear in whole seconds, cut off, at 100 ticks each: kOut + 100 gives 61 s
		// and kOut + 50 gives 60 s.
		const char* reason;
	};
	// A session that was never initialized goes first and has no protection by the window: c's,
	// idle for 20 ticks, is picked over b's at 10, at index 2 + 1 = 3. Otherwise an address gives
	// a session only if it holds at least two more than the newcomer's, so that it does not end up
	// with fewer: 3 against 1 becomes 2 and 2, while 2 against 2 is refused. Among those with a
	// session out of use the biggest holder gives, and between equal holders the session idle
	// longest.
	const Case cases[] = {
		{"room left", {{"a", 3, true, kOut + 50}}, "b", 4, 16, Verdict::Admit, 0, ""},
		{"no bounds", {{"a", 9, true, kOut + 50}}, "a", 0, 0, Verdict::Admit, 0, ""},
		{"the address at its limit", {{"a", 2, true, kOut + 50}}, "a", 10, 2, Verdict::Refuse, 0,
			"one address holds 2 sessions at most"},
		{"a page load goes first, the one idle longest, however new",
			{{"a", 2, true, kOut + 900}, {"b", 1, false, 10}, {"c", 1, false, 20}}, "d", 4, 16, Verdict::EndOne, 3,
			"the oldest one never initialized"},
		{"sessions out of use of a few addresses", {{"a", 4, true, kOut + 10}, {"b", 4, true, kOut + 100}}, "c", 8, 4,
			Verdict::EndOne, 4, "the one idle longest (61 s) of an address holding 4"},
		{"the biggest holder gives, not the one idle longest",
			{{"a", 1, true, kOut + 900}, {"b", 3, true, kOut + 100}, {"c", 2, true, kOut + 500}}, "d", 6, 16,
			Verdict::EndOne, 1, "the one idle longest (61 s) of an address holding 3"},
		{"an address of the newcomer's own keeps its sessions", {{"a", 3, true, kOut + 50}, {"b", 1, true, kOut + 90}},
			"a", 4, 16, Verdict::Refuse, 0,
			"session table full (4 sessions, those out of use of addresses holding fewer than two more)"},
		{"even shares stay", {{"a", 2, true, kOut + 50}, {"b", 2, true, kOut + 90}}, "b", 4, 16, Verdict::Refuse, 0,
			"session table full (4 sessions, those out of use of addresses holding fewer than two more)"},
		{"two more than the newcomer gives one", {{"a", 3, true, kOut + 50}, {"b", 1, true, kOut + 90}}, "b", 4, 16,
			Verdict::EndOne, 0, "the one idle longest (60 s) of an address holding 3"},
		{"one session an address is never taken", {{"a", 1, true, kOut + 50}, {"b", 1, true, kOut + 90}}, "c", 2, 16,
			Verdict::Refuse, 0,
			"session table full (2 sessions, those out of use of addresses holding fewer than two more)"},
		{"sessions used within the window all stay", {{"a", 3, true, kIn}, {"b", 1, true, kIn}}, "c", 4, 16,
			Verdict::Refuse, 0, "session table full (4 sessions, every one in use)"},
		{"the biggest holder's sessions in use, the next holder gives",
			{{"a", 4, true, kIn}, {"b", 3, true, kOut + 30}, {"c", 1, true, kOut + 900}}, "d", 8, 16, Verdict::EndOne,
			4, "the one idle longest (60 s) of an address holding 3"},
		{"a session one tick short of out of use stays", {{"a", 3, true, kOut - 1}, {"b", 1, true, kIn}}, "c", 4, 16,
			Verdict::Refuse, 0, "session table full (4 sessions, every one in use)"},
		{"one session just out of use goes", {{"a", 2, true, kOut}, {"a", 1, true, kIn}}, "c", 3, 16, Verdict::EndOne,
			0, "the one idle longest (60 s) of an address holding 3"},
	};
	for (const Case& c : cases) {
		std::vector<SessionSeat> seats;
		for (const Group& g : c.table)
			addSeats(seats, g.address, g.count, g.initialized, g.firstIdle);
		SessionRoom room = roomForNewSession(seats, c.client, {c.total, c.perClient, kSessionInUseTicks});
		EXPECT_EQ(room.verdict, c.verdict) << c.name;
		EXPECT_EQ(room.reason, c.reason) << c.name;
		// The index means something only when a session is to end; the other cases carry a filler
		// 0.
		if (c.verdict == Verdict::EndOne) {
			EXPECT_EQ(room.ended, c.ended) << c.name;
		}
	}
}

// Without a window every session may make room, however recently used.
TEST(SessionRoomTest, AWindowOfNoneProtectsNoSession)
{
	std::vector<SessionSeat> seats;
	// The seats of a idle for 20, 19 and 18 ticks, far less than b's 900. Still a gives, at index
	// 0, since b holds a single session and that is not two more than c's none.
	addSeats(seats, "a", 3, true, 20);
	addSeats(seats, "b", 1, true, 900);
	SessionRoom room = roomForNewSession(seats, "c", {4, 16, 0});
	EXPECT_EQ(room.verdict, Verdict::EndOne);
	EXPECT_EQ(room.ended, 0u);
}

TEST(SessionRoomTest, ARefusalNamesTheBoundThatRefused)
{
	struct Case {
		const char* name;
		std::vector<Group> table;
		const char* client;
		SessionRoom::Bound bound;
	};
	// The first table is full as well as at the bound of its address, two against two, and the
	// address's bound is the one named. In the second the newcomer holds nothing, so only the
	// total can refuse it.
	const Case cases[] = {
		{"one address at its bound", {{"a", 2, true, kOut}}, "a", SessionRoom::Bound::PerClient},
		{"a table of sessions in use", {{"a", 1, true, kIn}, {"b", 1, true, kIn}}, "c", SessionRoom::Bound::Total},
	};
	for (const Case& c : cases) {
		std::vector<SessionSeat> seats;
		for (const Group& g : c.table)
			addSeats(seats, g.address, g.count, g.initialized, g.firstIdle);
		SessionRoom room = roomForNewSession(seats, c.client, {2, 2, kSessionInUseTicks});
		EXPECT_EQ(room.verdict, Verdict::Refuse) << c.name;
		EXPECT_EQ(room.bound, c.bound) << c.name;
	}
}

}  // namespace
}  // namespace ovk
