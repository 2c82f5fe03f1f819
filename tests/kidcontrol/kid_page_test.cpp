// Filling the kid-control template from the service's reply.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kidcontrol/kid_page.h"
#include "kidcontrol/kid_query.h"
#include "platform/courier/keys.h"

namespace {

using namespace kidcontrol;

// Renders template text against hand-built service replies and compares the whole page. A Reply
// holds plain values, its message() turns them into the service's message form, and render()
// passes that on with a fixed uptime. With the clock pinned at 1000, end times can be written as
// offsets from it.
constexpr int32_t kUptime = 1000;

// A zero time or an empty name is left out of the message instead of being sent as such, which is
// how the cases get a reply without that field.
struct Reply {
	std::string name = {};
	bool blocked = false;
	bool limited = false;
	bool paused = false;
	uint32_t timeLeft = 0;
	uint32_t pauseEnd = 0;

	zt::message message() const
	{
		zt::message m;
		if (!name.empty())
			m.insert(zt::OBJ_NAME, name);
		m.insert(KID_BLOCKED, blocked);
		m.insert(KID_LIMITED, limited);
		m.insert(KID_PAUSED, paused);
		if (timeLeft)
			m.insert(KID_TIME_LEFT, timeLeft);
		if (pauseEnd)
			m.insert(KID_PAUSE_END, pauseEnd);
		return m;
	}
};

std::string render(const Reply& reply, const std::string& text)
{
	std::ostringstream out;
	renderKidPage(reply.message(), text, kUptime, out);
	return out.str();
}

// The status is chosen in the order paused, blocked, limited, active. The remaining time is the
// end minus the uptime: while paused only the pause end counts, so ends of 1500 and 1030 give 30.
// A missing end gives 'forever' and a passed one 'unknown', quotes included. Percent signs that
// open no known placeholder vanish, and the text after them stays.
TEST(KidPage, FillsPlaceholders)
{
	struct Case {
		const char* what;
		Reply reply;
		const char* text;
		const char* page;
	};
	const Case cases[] = {
		{"plain text", {}, "<p>no placeholders</p>", "<p>no placeholders</p>"},
		{"the pair %%", {}, "100%% safe", "100% safe"},
		{"unknown placeholder", {}, "%Name% x", "Name x"},
		{"a lone percent", {}, "a % b", "a  b"},
		{"trailing percent", {}, "end %", "end "},
		{"placeholder cut by the end", {.name = "Kim"}, "x %name", "x name"},
		{"name", {.name = "Kim"}, "<b>%name%</b>", "<b>Kim</b>"},
		{"no name", {}, "[%name%]", "[]"},
		{"active", {}, "%status%", "active"},
		{"limited", {.limited = true}, "%status%", "limited"},
		{"blocked over limited", {.blocked = true, .limited = true}, "%status%", "blocked"},
		{"paused over blocked", {.blocked = true, .limited = true, .paused = true}, "%status%", "paused"},
		{"no end is forever", {}, "%secs_left%", "'forever'"},
		{"time left", {.timeLeft = kUptime + 90}, "%secs_left%s", "90s"},
		{"zero at equality", {.timeLeft = kUptime}, "%secs_left%", "0"},
		{"end passed is unknown", {.timeLeft = kUptime - 1}, "%secs_left%", "'unknown'"},
		{"paused counts to the pause end", {.paused = true, .timeLeft = kUptime + 500, .pauseEnd = kUptime + 30},
			"%secs_left%", "30"},
		{"paused without pause end is forever", {.paused = true, .timeLeft = kUptime + 500}, "%secs_left%",
			"'forever'"},
		{"not paused ignores the pause end", {.timeLeft = kUptime + 5, .pauseEnd = kUptime + 30}, "%secs_left%", "5"},
		{"the example page", {.name = "Kim", .paused = true, .pauseEnd = kUptime + 90},
			"<p>%name% is %status%; %secs_left%s; 100%% %Name% %", "<p>Kim is paused; 90s; 100% Name "},
	};
	for (const Case& c : cases)
		EXPECT_EQ(render(c.reply, c.text), c.page) << c.what;
}

// Names come from users and land in HTML, so markup characters, both quotes and the backslash
// become entities. Bytes beyond ASCII pass through, as "Jürgen" shows.
TEST(KidPage, EscapesTheUserName)
{
	struct Case {
		const char* name;
		const char* shown;
	};
	const Case cases[] = {
		{"Kim", "Kim"},
		{"Anna-Lena O'Brien", "Anna-Lena O&#39;Brien"},
		{"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
		{"a & b", "a &amp; b"},
		{"say \"hi\"", "say &quot;hi&quot;"},
		{"back\\slash", "back&#92;slash"},
		{"Jürgen", "Jürgen"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(render({.name = c.name}, "%name%"), c.shown) << c.name;
}

}  // namespace
