// Label rounds: the labels of one refresh interval wait behind one timer,
// each runs its interval after it was armed (a little earlier when it falls
// due with others), and one that stops or goes runs no more.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/runner.h"
#include "server/labels/label_rounds.h"

namespace {

// Writes its name and the time to a shared log at each round it runs; an
// action, when given, runs inside the round.
class Logged : public LabelRounds::Member {
public:
	Logged(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
	std::function<void()> action;

private:
	void roundQueued() override { log_.push_back(name_ + " waits"); }
	void roundDue() override
	{
		log_.push_back(name_ + "@" + std::to_string(zt::clock().monotonicMs()));
		if (action)
			action();
	}
	std::string name_;
	std::vector<std::string>& log_;
};

class LabelRoundsTest : public ::testing::Test {
protected:
	LabelRoundsTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~LabelRoundsTest() override { zt::setRunner(previous_); }

	std::unique_ptr<Logged> member(const std::string& name) { return std::make_unique<Logged>(name, log); }

	zt::ManualClock clock{0};
	zt::ThinRunner runner;
	LabelRounds rounds;
	std::vector<std::string> log;

private:
	zt::ThinRunner* previous_;
};

TEST_F(LabelRoundsTest, ThousandsOfLabelsOfOneIntervalWaitBehindOneTimer)
{
	constexpr int kLabels = 3000;
	std::vector<std::unique_ptr<Logged>> labels;
	for (int i = 0; i < kLabels; ++i) {
		labels.push_back(member("l"));
		// Armed over three seconds, as labels loaded one after another are.
		labels.back()->action = [this, label = labels.back().get()] { rounds.arm(*label, 10000); };
		rounds.arm(*labels.back(), 10000);
		clock.advance(1);
	}
	EXPECT_EQ(rounds.armedMembers(), size_t(kLabels));
	EXPECT_EQ(runner.armedTimers(), 1u);
	clock.advance(3 * 10000);
	EXPECT_EQ(log.size(), size_t(3 * kLabels)) << "each label ran once an interval";
	EXPECT_EQ(runner.armedTimers(), 1u);
	EXPECT_EQ(rounds.armedTimers(), 1u);
}

TEST_F(LabelRoundsTest, EachIntervalHasATimerOfItsOwn)
{
	auto fast = member("fast"), slow = member("slow"), slower = member("slower");
	rounds.arm(*fast, 1000);
	rounds.arm(*slow, 5000);
	rounds.arm(*slower, 5000);
	EXPECT_EQ(runner.armedTimers(), 2u);
	clock.advance(5000);
	EXPECT_EQ(log, (std::vector<std::string>{"fast@1000", "slow@5000", "slower@5000"}));
	EXPECT_EQ(runner.armedTimers(), 0u) << "nothing armed again: no timer left";
	EXPECT_EQ(rounds.armedTimers(), 0u);
}

// A round at one label's due time takes those due within a hundredth of the
// interval after it; later ones keep their own time.
TEST_F(LabelRoundsTest, ARoundTakesTheLabelsDueWithinAHundredthOfTheInterval)
{
	struct Case {
		uint64_t armedAfterMs;  // the second label, after the first
		uint64_t ranAtMs;       // the second label's first round, after the first was armed
	};
	const Case cases[] = {{0, 10000}, {100, 10000}, {101, 10101}, {4000, 14000}};
	for (const Case& c : cases) {
		log.clear();
		const uint64_t start = clock.monotonicMs();
		auto a = member("a"), b = member("b");
		rounds.arm(*a, 10000);
		clock.advance(c.armedAfterMs);
		rounds.arm(*b, 10000);
		clock.advance(start + 20000 - clock.monotonicMs());
		EXPECT_EQ(log,
			(std::vector<std::string>{"a@" + std::to_string(start + 10000), "b@" + std::to_string(start + c.ranAtMs)}))
			<< c.armedAfterMs;
	}
}

TEST_F(LabelRoundsTest, AStoppedOrDestroyedLabelRunsNoMore)
{
	auto kept = member("kept"), stopped = member("stopped"), destroyed = member("destroyed");
	for (Logged* m : {kept.get(), stopped.get(), destroyed.get()})
		rounds.arm(*m, 1000);
	stopped->stop();
	destroyed.reset();
	EXPECT_FALSE(stopped->armed());
	clock.advance(1000);
	EXPECT_EQ(log, std::vector<std::string>{"kept@1000"});
	EXPECT_EQ(rounds.armedMembers(), 0u);
}

// A label's round may drop another label due in the same round, or arm it
// again; the round goes on with those still due.
TEST_F(LabelRoundsTest, ARoundMayStopOrArmOtherLabels)
{
	auto first = member("first"), second = member("second"), third = member("third"), fourth = member("fourth");
	for (Logged* m : {first.get(), second.get(), third.get(), fourth.get()})
		rounds.arm(*m, 1000);
	first->action = [&] {
		second.reset();
		rounds.arm(*third, 1000);
	};
	clock.advance(1000);
	EXPECT_EQ(log, (std::vector<std::string>{"first@1000", "fourth@1000"}));
	clock.advance(1000);
	EXPECT_EQ(log, (std::vector<std::string>{"first@1000", "fourth@1000", "third@2000"}));
}

// New labels start their first rounds at the loop's next turn, in the order
// they came, behind one timer; one that stops or goes first runs none, and
// one started from such a round waits for the turn after.
TEST_F(LabelRoundsTest, LabelsStartedSoonRunAtTheNextTurnInOrder)
{
	auto first = member("first"), stopped = member("stopped"), gone = member("gone"), last = member("last");
	auto late = member("late");
	for (Logged* m : {first.get(), stopped.get(), gone.get(), last.get()})
		rounds.startSoon(*m);
	first->action = [&] { rounds.startSoon(*late); };
	stopped->stop();
	gone.reset();
	EXPECT_TRUE(log.empty()) << "not before the loop's turn";
	EXPECT_EQ(runner.armedTimers(), 1u);
	runner.step(false);
	EXPECT_EQ(log, (std::vector<std::string>{"first@0", "last@0"}));
	runner.step(false);
	EXPECT_EQ(log, (std::vector<std::string>{"first@0", "last@0", "late@0"}));
	EXPECT_EQ(rounds.roundsRunning(), 3u) << "each runs until it ends or arms its next";
}

TEST_F(LabelRoundsTest, LabelsThatOutliveTheRoundsAreLeftUnarmed)
{
	auto label = member("l");
	{
		LabelRounds shortLived;
		shortLived.arm(*label, 1000);
		EXPECT_TRUE(label->armed());
	}
	EXPECT_FALSE(label->armed());
	clock.advance(1000);
	EXPECT_TRUE(log.empty());
}

// Rounds that do not end hold their places: the rounds beyond the limit
// wait in the order they fell due, and run at the loop's next turn once a
// running round ends or its label goes; a waiting label that goes runs no
// round.
TEST_F(LabelRoundsTest, RoundsBeyondTheLimitWaitTheirTurnInOrder)
{
	constexpr size_t kRunning = LabelRounds::kRoundsRunning;
	std::vector<std::unique_ptr<Logged>> labels;
	for (size_t i = 0; i < kRunning + 3; ++i) {
		labels.push_back(member(i < kRunning ? "r" : "w" + std::to_string(i - kRunning)));
		rounds.arm(*labels.back(), 1000);
	}
	clock.advance(1000);
	ASSERT_EQ(log.size(), kRunning + 3);
	EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
		(std::vector<std::string>{"w0 waits", "w1 waits", "w2 waits"}));
	EXPECT_EQ(rounds.roundsRunning(), kRunning);
	EXPECT_EQ(rounds.roundsWaiting(), 3u);
	log.clear();

	rounds.ended(*labels[0]);
	EXPECT_TRUE(log.empty()) << "not inside the answer that ended a round";
	clock.advance(0);
	labels[1].reset();
	labels[kRunning + 1].reset();
	clock.advance(0);
	EXPECT_EQ(log, (std::vector<std::string>{"w0@1000", "w2@1000"}));
	EXPECT_EQ(rounds.roundsRunning(), kRunning);
	EXPECT_EQ(rounds.roundsWaiting(), 0u);

	// Arming a label's next round ends the one it ran.
	rounds.arm(*labels[2], 1000);
	EXPECT_EQ(rounds.roundsRunning(), kRunning - 1);
}

}  // namespace
