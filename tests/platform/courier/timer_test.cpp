// Timers driven by a manual clock: order, re-arming, stopping, and when a
// timer armed from a callback gets its turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/runner.h"

namespace {

using namespace std::chrono_literals;
using zt::Timer;

class TimerTest : public ::testing::Test {
protected:
	TimerTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~TimerTest() override { zt::setRunner(previous_); }

	zt::ManualClock clock;
	zt::ThinRunner runner;
	std::vector<std::string> fired;

private:
	zt::ThinRunner* previous_;
};

TEST_F(TimerTest, FireInDeadlineOrderEachAtItsDeadline)
{
	uint64_t start = clock.monotonicMs();
	std::vector<uint64_t> seenAt;
	Timer late([&] {
		fired.push_back("late");
		seenAt.push_back(clock.monotonicMs());
	});
	Timer early([&] {
		fired.push_back("early");
		seenAt.push_back(clock.monotonicMs());
	});
	Timer sameAsEarly([&] {
		fired.push_back("second early");
		seenAt.push_back(clock.monotonicMs());
	});
	Timer beyond([&] { fired.push_back("beyond"); });
	late.start(300ms);
	early.start(50ms);
	sameAsEarly.start(50ms);  // same deadline: arming order decides
	beyond.start(1000ms);
	clock.advance(400);
	EXPECT_EQ(fired, (std::vector<std::string>{"early", "second early", "late"}));
	EXPECT_EQ(seenAt, (std::vector<uint64_t>{start + 50, start + 50, start + 300}));
	EXPECT_EQ(clock.monotonicMs(), start + 400);
	EXPECT_TRUE(beyond.isActive());
	EXPECT_FALSE(late.isActive());
	clock.advance(600);
	EXPECT_EQ(fired.back(), "beyond");
}

TEST_F(TimerTest, ReArmingReplacesTheEarlierDeadline)
{
	int count = 0;
	Timer t([&] { count++; });
	t.start(100ms);
	t.start(500ms);
	clock.advance(499);
	EXPECT_EQ(count, 0);
	clock.advance(1);
	EXPECT_EQ(count, 1);
	clock.advance(1000);
	EXPECT_EQ(count, 1) << "the first arming must be gone";
}

TEST_F(TimerTest, StopAndDestructionDisarm)
{
	int count = 0;
	Timer stopped([&] { count++; });
	stopped.start(10ms);
	stopped.stop();
	EXPECT_FALSE(stopped.isActive());
	{
		Timer destroyed([&] { count++; });
		destroyed.start(10ms);
	}
	clock.advance(100);
	EXPECT_EQ(count, 0);
	EXPECT_FALSE(runner.nextTimerDue().has_value());
}

TEST_F(TimerTest, TimerOfNoDelayArmedInCallbackWaitsForNextStep)
{
	Timer second([&] { fired.push_back("second"); });
	Timer first([&] {
		fired.push_back("first");
		second.start(0ms);
	});
	first.start(0ms);
	// Blocking steps: a due timer must not let the runner sleep.
	runner.step(true);
	EXPECT_EQ(fired, (std::vector<std::string>{"first"}));
	EXPECT_TRUE(second.isActive());
	runner.step(true);
	EXPECT_EQ(fired, (std::vector<std::string>{"first", "second"}));
}

TEST_F(TimerTest, ReArmedInCallbackFiresAgainWithinOneAdvance)
{
	std::vector<uint64_t> seenAt;
	uint64_t start = clock.monotonicMs();
	Timer periodic;
	periodic.setCallback([&] {
		seenAt.push_back(clock.monotonicMs() - start);
		periodic.start(100ms);
	});
	periodic.start(100ms);
	clock.advance(350);
	EXPECT_EQ(seenAt, (std::vector<uint64_t>{100, 200, 300}));
	EXPECT_TRUE(periodic.isActive());
}

TEST_F(TimerTest, CallbackMayStopALaterTimerOfTheSameRound)
{
	Timer second([&] { fired.push_back("second"); });
	Timer first([&] {
		fired.push_back("first");
		second.stop();
	});
	first.start(10ms);
	second.start(10ms);
	clock.advance(10);
	EXPECT_EQ(fired, (std::vector<std::string>{"first"}));
}

// Many timers armed, re-armed and stopped in a scrambled order: each fires
// once, at its own deadline, those of one deadline in the order of their
// last arming, and a stopped one never.
TEST_F(TimerTest, ManyTimersKeepTheirOrderThroughStopsAndReArming)
{
	constexpr int kTimers = 200;
	std::vector<std::unique_ptr<Timer>> timers;
	std::vector<std::pair<uint64_t, int>> firedAt;  // (ms after start, timer)
	uint64_t start = clock.monotonicMs();
	for (int i = 0; i < kTimers; i++)
		timers.push_back(std::make_unique<Timer>([&, i] { firedAt.emplace_back(clock.monotonicMs() - start, i); }));
	auto delayOf = [](int i) { return (i * 37) % 50; };
	for (int i = 0; i < kTimers; i++)
		timers[size_t(i)]->start(std::chrono::milliseconds(delayOf(i) + 100));
	for (int i = 0; i < kTimers; i += 3)
		timers[size_t(i)]->start(std::chrono::milliseconds(delayOf(i)));  // re-armed: earlier, armed later
	for (int i = 1; i < kTimers; i += 7)
		timers[size_t(i)]->stop();
	std::vector<std::pair<uint64_t, int>> want;
	for (int i = 0; i < kTimers; i++) {
		if (i % 7 == 1)
			continue;
		uint64_t delay = uint64_t(i % 3 == 0 ? delayOf(i) : delayOf(i) + 100);
		want.emplace_back(delay, i);
	}
	// Each pass arms in index order, so timers of one deadline fire by index;
	// the two passes' deadlines never meet (below 50 ms, and from 100 ms).
	std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
	clock.advance(200);
	EXPECT_EQ(firedAt, want);
	for (const auto& timer : timers)
		EXPECT_FALSE(timer->isActive());
}

TEST_F(TimerTest, RunnerOwnedTimersFireOnce)
{
	int count = 0;
	runner.addTimer(20ms, [&] {
		count++;
		// A runner timer added from a runner timer's callback.
		runner.addTimer(10ms, [&] { count += 10; });
	});
	clock.advance(20);
	EXPECT_EQ(count, 1);
	clock.advance(10);
	EXPECT_EQ(count, 11);
	clock.advance(1000);
	EXPECT_EQ(count, 11);
	EXPECT_FALSE(runner.nextTimerDue().has_value());
}

// A timer keeps its table entry from one arming to the next, also when the
// next arming is on another runner.
TEST_F(TimerTest, ATimerMovesFromRunnerToRunner)
{
	zt::ThinRunner other;
	Timer roaming([&] { fired.push_back("roaming"); }, nullptr);
	roaming.start(10ms);  // on the process runner, the fixture's
	roaming.stop();
	zt::setRunner(&other);
	roaming.start(20ms);
	zt::setRunner(&runner);
	clock.advance(30);  // steps the fixture's runner only
	runner.step(false);
	EXPECT_TRUE(fired.empty());
	EXPECT_TRUE(roaming.isActive());
	other.step(false);
	EXPECT_EQ(fired, (std::vector<std::string>{"roaming"}));
	for (int i = 0; i < 3; i++)
		roaming.start(std::chrono::milliseconds(5 * (i + 1)));
	clock.advance(10);
	EXPECT_EQ(fired, (std::vector<std::string>{"roaming"})) << "only the last arming counts";
	clock.advance(5);
	EXPECT_EQ(fired.size(), 2u);
}

TEST(TimerClock, TimeFollowsTheClockInForce)
{
	zt::ManualClock manual(1000000, 1700000000000);
	EXPECT_EQ(zt::wallSeconds(), 1700000000);
	EXPECT_EQ(zt::getUptime(), 1000);
	manual.advance(2500);
	EXPECT_EQ(zt::wallSeconds(), 1700000002);
	EXPECT_EQ(zt::getUptime(), 1002);
}

TEST(TimerClock, WallSecondsRoundDownBefore1970)
{
	zt::ManualClock manual(1000, -1500);
	EXPECT_EQ(zt::wallSeconds(), -2);
}

TEST(TimerClock, ManualClockRestoresTheSystemClock)
{
	zt::Clock* system = &zt::clock();
	{
		zt::ManualClock manual(5000);
		EXPECT_EQ(&zt::clock(), &manual);
	}
	EXPECT_EQ(&zt::clock(), system);
}

// On the system clock: a blocking step sleeps only until the earliest timer.
TEST(TimerSystemClock, BlockingStepWakesForTheTimer)
{
	zt::ThinRunner runner;
	bool fired = false;
	Timer t([&] { fired = true; }, &runner);
	t.start(3ms);
	while (!fired)
		runner.step(true);
	EXPECT_FALSE(t.isActive());
}

TEST(TimerSystemClock, TimerOutlivingItsRunnerIsHarmless)
{
	auto runner = std::make_unique<zt::ThinRunner>();
	Timer t([] {}, runner.get());
	t.start(1000ms);
	runner.reset();
	EXPECT_FALSE(t.isActive());
	t.stop();
}

}  // namespace
