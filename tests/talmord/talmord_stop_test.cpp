// talmord stopped while it starts: SIGTERM right after it is started and
// after each of its services has connected to the broker. Each time it must
// end by itself (status 0, or the signal's own end before it takes the
// signal over), never be left for a kill; and the broker must have let its
// numbers go before the next start.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/support.h"

namespace {

// The numbers talmord serves, in the order it connects them.
const std::vector<uint32_t> kTalmordNumbers = {24, 40, 48, 22, 14, 34, 2, 134, 20};

class TalmordStopTest : public wardex::test::BusFixture {
protected:
	// How many of talmord's numbers the broker reports served.
	size_t talmordServed()
	{
		std::optional<std::vector<uint32_t>> served = servedNumbers();
		if (!served)
			return 0;
		return size_t(std::count_if(kTalmordNumbers.begin(), kTalmordNumbers.end(),
			[&](uint32_t n) { return std::find(served->begin(), served->end(), n) != served->end(); }));
	}

	// Waits until pred holds; false after a time-out that stands for "never".
	template <class Pred>
	static bool eventually(Pred pred)
	{
		auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (!pred()) {
			if (std::chrono::steady_clock::now() > giveUp)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return true;
	}
};

TEST_F(TalmordStopTest, ASignalAtAnyPointOfTheStartEndsIt)
{
	for (size_t connected = 0; connected <= kTalmordNumbers.size(); connected++) {
		SCOPED_TRACE("signal once " + std::to_string(connected) + " services were connected");
		wardex::test::Process talmord(TALMORD_BIN, {}, root().path());
		ASSERT_TRUE(eventually([&] { return talmordServed() >= connected || !talmord.running(); }))
			<< talmord.takeReport();
		::kill(talmord.pid(), SIGTERM);
		ASSERT_TRUE(talmord.wait(std::chrono::seconds(60))) << "still running: " << talmord.takeReport();
		int status = talmord.exitStatus();
		EXPECT_TRUE(status == 0 || status == 128 + SIGTERM) << "status " << status << talmord.takeReport();
		ASSERT_TRUE(eventually([&] { return talmordServed() == 0; })) << "the broker still lists talmord's numbers";
	}
}

}  // namespace
