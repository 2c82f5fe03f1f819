// Pacing of progress notifications: on a manual clock, which state changes go
// out at once, which are held back, and that the last one held back is handed
// over once; and, on the application, that a job reporting every row wakes
// subscribers a few times only, its last text included.
#include <gtest/gtest.h>

#include "platform/courier/clock.h"
#include "server/app/state_pacer.h"
#include "tests/server/app/app_fixture.h"

namespace {

enum class Step { Changed, Sent, TakeHeld };

struct PacerCase {
	const char* name;
	// (ms to advance first, step, what changed()/takeHeld() answer; ignored for Sent)
	std::vector<std::tuple<uint64_t, Step, bool>> steps;
};

const PacerCase kPacerCases[] = {
	{"the first change goes at once", {{0, Step::Changed, true}}},
	{"changes within the interval are held",
		{{0, Step::Changed, true}, {10, Step::Changed, false}, {89, Step::Changed, false}, {1, Step::Changed, true}}},
	{"a held change is handed over once",
		{{0, Step::Changed, true}, {50, Step::Changed, false}, {0, Step::TakeHeld, true}, {0, Step::TakeHeld, false}}},
	{"nothing held, nothing handed over", {{0, Step::Changed, true}, {0, Step::TakeHeld, false}}},
	{"a state always sent restarts the interval",
		{{0, Step::Changed, true}, {90, Step::Sent, false}, {20, Step::Changed, false}, {80, Step::Changed, true}}},
	{"a state always sent ends what was held",
		{{0, Step::Sent, false}, {10, Step::Changed, false}, {0, Step::TakeHeld, true}, {0, Step::Sent, false},
			{0, Step::TakeHeld, false}}},
	{"a change after a long pause goes at once",
		{{0, Step::Changed, true}, {10, Step::Changed, false}, {5000, Step::Changed, true},
			{0, Step::TakeHeld, false}}},
};

TEST(StatePacerTest, SendsAtMostOncePerIntervalAndHandsOverWhatItHeld)
{
	for (const PacerCase& c : kPacerCases) {
		zt::ManualClock clock;
		StatePacer pacer(std::chrono::milliseconds(100));
		int index = 0;
		for (const auto& [advanceMs, step, expected] : c.steps) {
			clock.advance(advanceMs);
			switch (step) {
			case Step::Changed:
				EXPECT_EQ(pacer.changed(), expected) << c.name << ", step " << index;
				break;
			case Step::Sent:
				pacer.sent();
				break;
			case Step::TakeHeld:
				EXPECT_EQ(pacer.takeHeld(), expected) << c.name << ", step " << index;
				break;
			}
			index++;
		}
	}
}

}  // namespace

namespace apptest {
namespace {

class JobProgressTest : public AppFixture {
protected:
	void SetUp() override
	{
		AppFixture::SetUp();
		ASSERT_FALSE(zt::isError(looper->call({HANDLER_SETTINGS}, zt::CMD_SUBSCRIBE)));
		looper->sent.clear();
	}

	// The state texts the holder sent as notifications, in order.
	std::vector<std::string> notifiedStates()
	{
		std::vector<std::string> texts;
		for (const zt::message& m : looper->sent)
			if (!m.get<bool>(zt::SYS_IS_REPLY) && m.kind(SETTINGS_STATE) == zt::FieldKind::String)
				texts.push_back(m.get<std::string>(SETTINGS_STATE));
		return texts;
	}
};

TEST_F(JobProgressTest, AJobReportingEveryRowNotifiesAtThePacersRateAndEndsWithItsLastText)
{
	zt::ManualClock clock;
	// 1000 rows, 1 ms each: about ten notifications are due, not a thousand.
	app->post("counting", [&] {
		for (int row = 1; row <= 1000; row++) {
			clock.advance(1);
			app->progress("row " + std::to_string(row));
		}
	});
	runJobs();
	std::vector<std::string> seen = notifiedStates();
	ASSERT_FALSE(seen.empty());
	EXPECT_EQ(seen.front(), "counting");
	EXPECT_EQ(seen.back(), "counting: row 1000");
	EXPECT_GE(seen.size(), 10u);
	EXPECT_LE(seen.size(), 1000 / 100 + 3) << ::testing::PrintToString(seen);
	EXPECT_EQ(app->record().state, "counting: row 1000");
}

TEST_F(JobProgressTest, TheReasonHeldBackGoesOutBeforeTheFinalState)
{
	zt::ManualClock clock;
	app->post("closing", [&] {
		app->progress("could not flush");
		app->disable();
	});
	runJobs();
	EXPECT_EQ(notifiedStates(), (std::vector<std::string>{"closing", "closing: could not flush", "closing: stopped"}));
}

}  // namespace
}  // namespace apptest
