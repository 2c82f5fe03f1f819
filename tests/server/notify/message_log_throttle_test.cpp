// Lines of received messages on their way to the program log: a number per
// interval pass, the rest are counted and summed up in one line once the
// interval is over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "server/notify/message_log_throttle.h"

namespace {

using namespace std::chrono_literals;

TEST(MessageLogThrottle, LinesPastTheIntervalsShareAreCountedInOneLine)
{
	zt::ManualClock clock;
	std::vector<std::string> written;
	MessageLogThrottle throttle([&](const std::string& line) { written.push_back(line); }, 3, 5000ms);
	for (int i = 0; i < 10; i++)
		throttle.offer("line " + std::to_string(i));
	EXPECT_EQ(written, (std::vector<std::string>{"line 0", "line 1", "line 2"}));

	clock.advance(4999);
	throttle.offer("line 10");
	EXPECT_EQ(written.size(), 3u) << "the interval is not over yet";
	clock.advance(1);
	throttle.offer("line 11");
	EXPECT_EQ(written,
		(std::vector<std::string>{"line 0", "line 1", "line 2",
			"8 syslog lines held back from this log in the last 5 s", "line 11"}));

	// A quiet interval has nothing to tell.
	clock.advance(5000);
	throttle.offer("line 12");
	EXPECT_EQ(written.back(), "line 12");
	EXPECT_EQ(written.size(), 6u);
}

}  // namespace
