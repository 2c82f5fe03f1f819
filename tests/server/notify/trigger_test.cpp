// When notifications run after a status change: the status list, the weekly
// hour schedule in local time, delays replaced by the next matching change,
// repeats, and the independent timers of two notifications of one service.
#include "server/notify/schedule.h"
#include "tests/server/notify/notify_fixture.h"

namespace notifytest {
namespace {

class TriggerTest : public NotifyTest {
protected:
	void notify(std::vector<uint32_t> ids, const ref<NotificationEvent>& event)
	{
		// Goes through the trigger, so status list, schedule, delay and repeats all apply, unlike
		// the fixture's execute(), which calls the executor directly.
		notifications().trigger().notify(ids, event);
	}
	// A log notification that runs delay seconds after a change; its id.
	uint32_t addDelayed(const std::string& name, uint32_t delay)
	{
		Notification n = logNotification(name);
		// Delays are in seconds while the manual clock advances in milliseconds: a delay of 60 is
		// due after advance(60000).
		n.delayInterval = delay;
		return add(n);
	}
	// How many Log Entries start with prefix.
	size_t runs(const std::string& prefix)
	{
		size_t n = 0;
		for (const std::string& line : logged())
			n += line.rfind(prefix + ": ", 0) == 0 ? 1 : 0;
		return n;
	}
};

struct StatusCase {
	uint32_t from, to;
	bool runs;
};

TEST_F(TriggerTest, DefaultStatusListRunsOnDownAndBackUp)
{
	// A status list entry holds the old status in its upper 16 bits and the new one in the lower,
	// so down to acknowledged is 0x00020003. The default list leaves out the first failure of a
	// new service, unknown to down.
	const StatusCase cases[] = {
		{kUp, kDown, true},
		{kDown, kUp, true},
		{kUnstable, kDown, true},
		{kUnknown, kUp, false},
		{kUp, kUnstable, false},
		{kDown, kAcked, false},
		{kUnknown, kDown, false},
	};
	uint32_t id = add(logNotification("watch"));
	for (const StatusCase& c : cases) {
		// One notification serves all cases and its entries pile up, so each case compares the
		// growth, not the total.
		size_t before = runs("watch");
		notify({id}, change(c.from, c.to));
		EXPECT_EQ(runs("watch") - before, c.runs ? 1u : 0u) << c.from << " -> " << c.to;
	}
}

TEST_F(TriggerTest, DisabledAndUnknownNotificationsDoNotRun)
{
	Notification off = logNotification("off");
	off.enabled = false;
	uint32_t on = add(logNotification("on"));
	// The unknown id and the disabled notification come first, which shows that neither stops the
	// ones after it.
	notify({424242, add(off), on}, change(kUp, kDown));
	EXPECT_EQ(logged(), (std::vector<std::string>{"on: Service ping on dev1 is now down (timeout)"}));
}

// 2026-01-05 was a Monday; the zone is five hours behind UTC.
constexpr int64_t kMonday0000Utc = 1767571200;
constexpr int64_t kHour = 3600;

struct HourCase {
	const char* when;
	int64_t utcSeconds;
	bool runs;
};

TEST(ScheduleTest, MondayNineOClockOnlyInLocalTime)
{
	// EST5 names no daylight saving rule, so local time is UTC minus five hours on every date.
	wardex::test::TimeZone zone("EST5");
	Notification n;
	// The list has one mask a day starting with Sunday, and one bit an hour. Entry 1 is Monday and
	// 0x200 is bit 9, the hour from 09:00 to 09:59 local, which is 14:00 to 14:59 UTC.
	n.activity = {0, 0x00000200, 0, 0, 0, 0, 0};
	const HourCase cases[] = {
		{"Monday 09:00", kMonday0000Utc + 14 * kHour, true},
		{"Monday 09:59", kMonday0000Utc + 15 * kHour - 1, true},
		{"Monday 10:00", kMonday0000Utc + 15 * kHour, false},
		{"Monday 08:59", kMonday0000Utc + 14 * kHour - 1, false},
		{"Monday 09:30 UTC is 04:30 here", kMonday0000Utc + 9 * kHour + 1800, false},
		{"Sunday 09:30", kMonday0000Utc + 14 * kHour + 1800 - 24 * kHour, false},
		{"Tuesday 09:30", kMonday0000Utc + 14 * kHour + 1800 + 24 * kHour, false},
	};
	for (const HourCase& c : cases) {
		// scheduleActiveNow() takes no time as an argument, so each case sets the current time
		// through its own clock, in milliseconds.
		zt::ManualClock clock(1000, c.utcSeconds * 1000);
		EXPECT_EQ(scheduleActiveNow(n), c.runs) << c.when;
	}
}

TEST(ScheduleTest, ShortListsReadMissingDaysAsNever)
{
	struct tm saturdayNoon {};
	saturdayNoon.tm_wday = 6;
	saturdayNoon.tm_hour = 12;
	struct tm sundayNoon = saturdayNoon;
	sundayNoon.tm_wday = 0;
	// One entry covers Sunday alone. Saturday is index 6, past the end of the list, and counts as
	// a day without active hours.
	EXPECT_FALSE(scheduleAllows({0xffffffff}, saturdayNoon));
	EXPECT_TRUE(scheduleAllows({0xffffffff}, sundayNoon));
	// An empty list allows nothing; it does not mean "no restriction".
	EXPECT_FALSE(scheduleAllows({}, sundayNoon));
}

TEST_F(TriggerTest, OutOfScheduleDoesNotRun)
{
	Notification n = logNotification("never");
	n.activity = std::vector<uint32_t>(7, 0);
	// Up to down is in the default status list, so only the empty schedule can keep this from
	// running.
	notify({add(n)}, change(kUp, kDown));
	EXPECT_TRUE(logged().empty());
}

TEST_F(TriggerTest, DelayRunsLaterAndTheNextMatchingChangeReplacesIt)
{
	uint32_t id = addDelayed("late", 60);
	notify({id}, change(kUp, kDown));
	clock.advance(59999);
	EXPECT_EQ(runs("late"), 0u);
	clock.advance(1);
	EXPECT_EQ(logged(), (std::vector<std::string>{"late: Service ping on dev1 is now down (timeout)"}));

	// Down again, then up 30 s later: only the up change is told, 60 s after it.
	notify({id}, change(kUp, kDown));
	clock.advance(30000);
	notify({id}, change(kDown, kUp));
	clock.advance(30000);
	EXPECT_EQ(runs("late"), 1u) << "the first delay was dropped";
	clock.advance(30000);
	// The brackets come from the template and stay, though the problem description is empty for an
	// up change.
	EXPECT_EQ(logged().back(), "late: Service ping on dev1 is now up ()");
	EXPECT_EQ(runs("late"), 2u);
}

TEST_F(TriggerTest, AChangeThatDoesNotMatchLeavesTheDelayInPlace)
{
	uint32_t id = addDelayed("late", 60);
	notify({id}, change(kUp, kDown));
	clock.advance(30000);
	// Down to acknowledged is not in the default status list, so it neither cancels nor restarts
	// the timer: the run still comes 60 s after the first change, not after this one.
	notify({id}, change(kDown, kAcked));
	clock.advance(30000);
	EXPECT_EQ(runs("late"), 1u);
}

TEST_F(TriggerTest, RepeatCountGivesThatManyRunsAtLeastOne)
{
	// The count is the total including the first run, and 0 acts like 1. In the last case nothing
	// runs at once; the runs come 5, 15 and 25 s after the change.
	const struct {
		uint32_t count;
		uint32_t delay;
		size_t runsAtOnce;
		size_t runsInAll;
	} cases[] = {
		{0, 0, 1, 1},
		{1, 0, 1, 1},
		{2, 0, 1, 2},
		{3, 0, 1, 3},
		{3, 5, 0, 3},
	};
	uint32_t service = 600;
	for (const auto& c : cases) {
		std::string name = "repeat " + std::to_string(c.count) + " after " + std::to_string(c.delay);
		Notification n = logNotification(name);
		n.repeatCount = c.count;
		n.repeatInterval = 10;
		n.delayInterval = c.delay;
		// Every case has its own service id, which keeps its timers apart from those of the other
		// cases.
		notify({add(n)}, change(kUp, kDown, service++));
		EXPECT_EQ(runs(name), c.runsAtOnce) << name;
		clock.advance(c.delay * 1000);
		// Starts at 1 because the first run is already done, at once or after the delay.
		for (size_t repeat = 1; repeat < c.runsInAll; repeat++) {
			size_t before = runs(name);
			clock.advance(9999);
			EXPECT_EQ(runs(name), before) << name << ": not before the interval";
			clock.advance(1);
			EXPECT_EQ(runs(name), before + 1) << name;
		}
		// Six more intervals pass, enough for a surplus repeat to show.
		clock.advance(60000);
		EXPECT_EQ(runs(name), c.runsInAll) << name;
	}
	EXPECT_EQ(notifications().trigger().pendingCount(), 0u);
}

TEST_F(TriggerTest, TwoNotificationsWithDifferentDelaysOnOneServiceBothRun)
{
	uint32_t soon = addDelayed("soon", 10);
	Notification later = logNotification("later");
	later.delayInterval = 20;
	later.repeatCount = 2;
	later.repeatInterval = 5;
	notify({soon, add(later)}, change(kUp, kDown));
	// Timers belong to the pair of notification and service. On a timer per service alone, the
	// second notification would replace the first. Here "soon" runs at 10 s, "later" at 20 s and
	// again at 25 s.
	clock.advance(10000);
	EXPECT_EQ(runs("soon"), 1u);
	clock.advance(10000);
	EXPECT_EQ(runs("later"), 1u);
	clock.advance(5000);
	EXPECT_EQ(runs("later"), 2u);
	EXPECT_EQ(runs("soon"), 1u);
}

TEST_F(TriggerTest, RemovingANotificationDropsItsPendingRuns)
{
	uint32_t id = addDelayed("doomed", 10);
	notify({id}, change(kUp, kDown));
	zt::message remove;
	remove.insert(zt::OBJ_ID, id);
	EXPECT_FALSE(zt::isError(call(kNotifications, zt::CMD_REMOVEOBJ, remove)));
	// The pending run is dropped during the removal itself, before the clock moves, so no timer is
	// left to fire for a notification that is gone.
	EXPECT_EQ(notifications().trigger().pendingCount(), 0u);
	clock.advance(10000);
	EXPECT_TRUE(logged().empty());
}

}  // namespace
}  // namespace notifytest
