// Who makes room for a new session in a full table: page loads first, then
// the address holding the most, never an address at or near the newcomer's
// share.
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
	for (size_t i = 0; i < count; i++)
		seats.push_back({address, initialized, uint32_t(firstIdle - i)});
}

struct Group {
	const char* address;
	size_t count;
	bool initialized;
	uint32_t firstIdle;
};

TEST(SessionRoomTest, ChoosesWhoMakesRoom)
{
	struct Case {
		const char* name;
		std::vector<Group> table;
		const char* client;
		size_t total, perClient;
		Verdict verdict;
		size_t ended;  // the index of the seat that goes, for EndOne
		const char* reason;
	};
	const Case cases[] = {
		{"room left", {{"a", 3, true, 50}}, "b", 4, 16, Verdict::Admit, 0, ""},
		{"no bounds", {{"a", 9, true, 50}}, "a", 0, 0, Verdict::Admit, 0, ""},
		{"the address at its limit", {{"a", 2, true, 50}}, "a", 10, 2, Verdict::Refuse, 0,
			"one address holds 2 sessions at most"},
		{"a page load goes first, the one idle longest",
			{{"a", 2, true, 900}, {"b", 1, false, 10}, {"c", 1, false, 20}}, "d", 4, 16, Verdict::EndOne, 3,
			"the oldest one never initialized"},
		{"live sessions of a few addresses", {{"a", 4, true, 10}, {"b", 4, true, 100}}, "c", 8, 4, Verdict::EndOne, 4,
			"the one idle longest of an address holding the most (4)"},
		{"the biggest holder gives, not the one idle longest",
			{{"a", 1, true, 900}, {"b", 3, true, 100}, {"c", 2, true, 500}}, "d", 6, 16, Verdict::EndOne, 1,
			"the one idle longest of an address holding the most (3)"},
		{"an address of the newcomer's own keeps its sessions", {{"a", 3, true, 50}, {"b", 1, true, 90}}, "a", 4, 16,
			Verdict::Refuse, 0, "session table full (4 sessions, every one in use)"},
		{"even shares stay", {{"a", 2, true, 50}, {"b", 2, true, 90}}, "b", 4, 16, Verdict::Refuse, 0,
			"session table full (4 sessions, every one in use)"},
		{"two more than the newcomer gives one", {{"a", 3, true, 50}, {"b", 1, true, 90}}, "b", 4, 16, Verdict::EndOne,
			0, "the one idle longest of an address holding the most (3)"},
		{"one session an address is never taken", {{"a", 1, true, 50}, {"b", 1, true, 90}}, "c", 2, 16, Verdict::Refuse,
			0, "session table full (2 sessions, every one in use)"},
	};
	for (const Case& c : cases) {
		std::vector<SessionSeat> seats;
		for (const Group& g : c.table)
			addSeats(seats, g.address, g.count, g.initialized, g.firstIdle);
		SessionRoom room = roomForNewSession(seats, c.client, c.total, c.perClient);
		EXPECT_EQ(room.verdict, c.verdict) << c.name;
		EXPECT_EQ(room.reason, c.reason) << c.name;
		if (c.verdict == Verdict::EndOne)
			EXPECT_EQ(room.ended, c.ended) << c.name;
	}
}

TEST(SessionRoomTest, ARefusalNamesTheBoundThatRefused)
{
	struct Case {
		const char* name;
		std::vector<Group> table;
		const char* client;
		SessionRoom::Bound bound;
	};
	const Case cases[] = {
		{"one address at its bound", {{"a", 2, true, 50}}, "a", SessionRoom::Bound::PerClient},
		{"a table of live sessions", {{"a", 1, true, 50}, {"b", 1, true, 90}}, "c", SessionRoom::Bound::Total},
	};
	for (const Case& c : cases) {
		std::vector<SessionSeat> seats;
		for (const Group& g : c.table)
			addSeats(seats, g.address, g.count, g.initialized, g.firstIdle);
		SessionRoom room = roomForNewSession(seats, c.client, 2, 2);
		EXPECT_EQ(room.verdict, Verdict::Refuse) << c.name;
		EXPECT_EQ(room.bound, c.bound) << c.name;
	}
}

}  // namespace
}  // namespace ovk
