// Chart values on the database file: raw samples with their gap markers, the
// 120-second maintenance averaging raw -> 10 minutes -> 2 hours -> 1 day and
// cleaning up past each source's keep time, checked on a day of synthetic
// samples driven by a manual clock; removed sources lose their rows and their
// late samples are dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "server/db/database.h"
#include "server/dbchart/chart_manager.h"
#include "tests/server/dbchart/chart_day.h"
#include "tests/server/dbchart/chart_log.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"

namespace {

using wardex::test::kDay;

TEST(ChartKeepTimes, OwnTimesWinWhenNonZero)
{
	ChartKeepTimes defaults;
	EXPECT_EQ(ChartKeepTimes::resolve(defaults, 0, 0, 0, 0), defaults);
	ChartKeepTimes r = ChartKeepTimes::resolve(defaults, 600, 0, 3600, 0);
	const uint32_t want[] = {600, 172800, 3600, 315360000};
	for (uint32_t i = 0; i < kChartPeriodCount; ++i)
		EXPECT_EQ(r.seconds[i], want[i]) << i;
}

TEST(ChartManagerTime, LatestCompletedPeriodAndTimeText)
{
	const uint32_t noon = kDay + 12 * 3600 + 34 * 60 + 56;
	EXPECT_EQ(ChartManager::lastCompletedPeriod(noon, 600), kDay + 12 * 3600 + 20 * 60);
	EXPECT_EQ(ChartManager::lastCompletedPeriod(kDay + 600, 600), kDay);  // [kDay, kDay+600) just ended
	EXPECT_EQ(ChartManager::lastCompletedPeriod(noon, 86400), kDay - 86400);
	EXPECT_EQ(ChartManager::formatTime(noon), "Nov/15/2023 12:34:56");
}

class ChartTest : public testing::Test {
protected:
	// The wall clock starts at startWall; the manager's first run is 120 s later.
	void start(uint32_t startWall, uint32_t lastMaintenance)
	{
		clock = std::make_unique<zt::ManualClock>(1000000, int64_t(startWall) * 1000);
		previous_ = zt::getRunner();
		zt::setRunner(&runner);
		database = std::make_unique<ServerDatabase>(&runner);
		ASSERT_TRUE(database->open(root.path()));
		database->startCommitTimer();
		charts = new ChartManager(*database, lastMaintenance, &runner);
		charts->setTableChangedHook([this](uint32_t p) { changed.push_back(p); });
		charts->setStoreMaintenanceTime([this](uint32_t t) { stored = t; });
	}
	void TearDown() override
	{
		charts = nullptr;
		database.reset();
		if (clock)
			zt::setRunner(previous_);
	}
	// Flushes the open write transaction and waits for every commit.
	void flush()
	{
		charts = nullptr;
		database->close();
	}
	// "offset|value" lines of one source in one table, offsets from kDay.
	std::string rows(const std::string& table, uint32_t source) const
	{
		return wardex::test::sqliteCli(root.path() + "/wardex.db",
			"SELECT (sourceIDandTime & 4294967295) - " + std::to_string(kDay) + ", value FROM " + table +
				" WHERE sourceIDandTime >> 32 = " + std::to_string(source) + " ORDER BY sourceIDandTime;");
	}

	wardex::test::TestRoot root;
	zt::ThinRunner runner;
	std::unique_ptr<zt::ManualClock> clock;
	std::unique_ptr<ServerDatabase> database;
	ref<ChartManager> charts;
	std::vector<uint32_t> changed;
	uint32_t stored = 0;

private:
	zt::ThinRunner* previous_ = nullptr;
};

TEST_F(ChartTest, SamplesWriteGapMarkersAndKeepIntegersIntegral)
{
	start(kDay, 0);
	std::vector<std::pair<uint64_t, double>> notified;
	charts->setRawRowHook([&](const ChartValueRow& row) { notified.push_back({row.key, row.value}); });
	charts->registerSource(7, ChartKeepTimes());
	EXPECT_TRUE(charts->add(7, kDay + 50, 4));  // new source: a NULL row first
	for (auto [time, value] : std::vector<std::pair<uint32_t, double>>{{100, 5}, {110, kChartNoValue},
			 {120, kChartNoValue}, {130, 7}, {140, 3.0}, {150, 3.5}})
		EXPECT_TRUE(charts->add(7, kDay + time, value));
	// Registering again (the source was changed) keeps the gap flag clear.
	charts->registerSource(7, ChartKeepTimes::resolve(ChartKeepTimes(), 60, 0, 0, 0));
	EXPECT_EQ(charts->keepTimes(7)->seconds[kChartRaw], 60u);
	EXPECT_TRUE(charts->add(7, kDay + 160, 8));
	flush();

	EXPECT_EQ(wardex::test::sqliteCli(root.path() + "/wardex.db",
				  "SELECT (sourceIDandTime & 4294967295) - " + std::to_string(kDay) +
					  ", typeof(value), value FROM chart_values_raw WHERE sourceIDandTime >> 32 = 7;"),
		"49|null|\n50|integer|4\n100|integer|5\n129|null|\n130|integer|7\n140|integer|3\n150|real|3.5\n160|integer|8\n");
	ASSERT_EQ(notified.size(), 8u);
	EXPECT_EQ(notified[0], (std::pair<uint64_t, double>{ChartValueRow::keyOf(7, kDay + 49), kChartNoValue}));
	EXPECT_EQ(notified[5], (std::pair<uint64_t, double>{ChartValueRow::keyOf(7, kDay + 140), 3.0}));
}

// A day of samples, one a minute for two sources: A (id 1) with the default
// keep times has the value of its minute of the day; B (id 2) keeps raw rows
// 600 s and 10-minute rows 3600 s, has 1000 + the minute, and reports no value
// from 05:00 to 06:00.
TEST_F(ChartTest, ADayIsAveragedPeriodByPeriodAndCleanedUp)
{
	start(kDay, 0);
	charts->registerSource(1, ChartKeepTimes());
	charts->registerSource(2, ChartKeepTimes::resolve(ChartKeepTimes(), 600, 3600, 0, 0));
	for (uint32_t block = 0; block < 144; ++block) {
		// Samples of [t, t + 600) go in before the run at t + 600 averages them.
		for (uint32_t m = block * 10; m < block * 10 + 10; ++m) {
			uint32_t t = kDay + m * 60;
			ASSERT_TRUE(charts->add(1, t, m));
			ASSERT_TRUE(charts->add(2, t, m >= 300 && m < 360 ? kChartNoValue : 1000 + m));
		}
		clock->advance(600000);
	}
	EXPECT_EQ(stored, kDay + 86400);
	EXPECT_EQ(charts->lastMaintenanceTime(), kDay + 86400);
	flush();

	// 10 minutes: the first run averages the (empty) period before the day.
	std::string tenA = "-600|\n", tenB;
	for (uint32_t k = 0; k < 144; ++k) {
		std::string avg = std::to_string(10 * k + 4) + ".5";
		tenA += std::to_string(600 * k) + "|" + avg + "\n";
		if (k >= 138)  // less than an hour older than B's newest row
			tenB += std::to_string(600 * k) + "|" + std::to_string(1000 + 10 * k + 4) + ".5\n";
	}
	EXPECT_EQ(rows("chart_values_10min", 1), tenA);
	EXPECT_EQ(rows("chart_values_10min", 2), tenB);

	// 2 hours from the 10-minute rows; B's 04:00 period has only 04:00-05:00.
	std::string twoA = "-7200|\n", twoB = "-7200|\n";
	for (uint32_t j = 0; j < 12; ++j) {
		twoA += std::to_string(7200 * j) + "|" + std::to_string(120 * j + 59) + ".5\n";
		twoB += std::to_string(7200 * j) + "|" +
			(j == 2 ? std::string("1269.5") : std::to_string(1000 + 120 * j + 59) + ".5") + "\n";
	}
	EXPECT_EQ(rows("chart_values_2hour", 1), twoA);
	EXPECT_EQ(rows("chart_values_2hour", 2), twoB);

	// 1 day from the 2-hour rows (so B's short period weighs as a full one).
	EXPECT_EQ(rows("chart_values_1day", 1), "-86400|\n0|719.5\n");
	EXPECT_EQ(rows("chart_values_1day", 2), "-86400|\n0|1717.0\n");

	// Raw rows less than the keep time older than each source's newest row
	// (86340): the row exactly the keep time older goes too.
	EXPECT_EQ(wardex::test::sqliteCli(root.path() + "/wardex.db",
				  "SELECT sourceIDandTime >> 32, count(*), min(sourceIDandTime & 4294967295) - " +
					  std::to_string(kDay) + ", count(value) FROM chart_values_raw GROUP BY 1;"),
		"1|120|79200|120\n2|10|85800|10\n");
}

TEST_F(ChartTest, RemovedSourceLosesItsRowsAndLateSamplesAreDropped)
{
	start(kDay, 0);
	charts->registerSource(1, ChartKeepTimes());
	charts->registerSource(2, ChartKeepTimes());
	for (uint32_t m = 0; m < 10; ++m) {
		charts->add(1, kDay + m * 60, m);
		charts->add(2, kDay + m * 60, m);
	}
	clock->advance(600000);  // 10-minute, 2-hour and 1-day rows for both

	zt::LogCapture log;
	changed.clear();
	charts->removeSource(1);
	EXPECT_FALSE(charts->hasSource(1));
	// Every table lost rows: its subscribers must reload.
	EXPECT_EQ(changed, (std::vector<uint32_t>{0, 1, 2, 3}));
	// A probe that was still running reports for the removed source.
	EXPECT_FALSE(charts->add(1, kDay + 700, 5));
	EXPECT_TRUE(log.contains("ChartManager: value for unknown source 1 dropped"));
	EXPECT_TRUE(charts->add(2, kDay + 700, 5));
	flush();

	for (const char* table : {"chart_values_raw", "chart_values_10min", "chart_values_2hour", "chart_values_1day"}) {
		SCOPED_TRACE(table);
		EXPECT_EQ(rows(table, 1), "");
		EXPECT_NE(rows(table, 2), "");
	}
}

// The "aggregate" log lines of one maintenance run, without their prefix.
std::vector<std::string> aggregatesOfARun(zt::ManualClock& clock)
{
	return wardex::test::aggregatesLoggedBy([&] { clock.advance(kChartMaintenancePeriodMs); });
}

// The manager is built before the configuration loads, so it starts with no
// last run; given the stored time then, the first run after a restart also
// averages the period that ended while the server was down.
TEST_F(ChartTest, ARestartGivenTheStoredTimeSkipsNoPeriod)
{
	const uint32_t firstRun = kDay + 12 * 3600 + 19 * 60 + 56;  // 12:19:56
	start(firstRun - 120, 0);
	clock->advance(kChartMaintenancePeriodMs);
	ASSERT_EQ(stored, firstRun);
	TearDown();

	start(firstRun + 15 * 60 - 120, 0);  // the next run at 12:34:56
	charts->setLastMaintenanceTime(stored);
	EXPECT_EQ(charts->lastMaintenanceTime(), firstRun);
	EXPECT_EQ(aggregatesOfARun(*clock),
		(std::vector<std::string>{"chart_values_10min update point: Nov/15/2023 12:10:00-Nov/15/2023 12:20:00",
			"chart_values_10min update point: Nov/15/2023 12:20:00-Nov/15/2023 12:30:00"}));
}

// Which points a run averages, from the time of the previous run: the log
// lines name them.
TEST_F(ChartTest, ARunAveragesTheLatestPointAndTheOneAfterThePreviousRun)
{
	const uint32_t now = kDay + 12 * 3600 + 34 * 60 + 56;  // 12:34:56
	struct Case {
		const char* name;
		uint32_t last;
		std::vector<std::string> aggregates;
		std::vector<uint32_t> changedTables;
	};
	const Case cases[] = {
		{"first run", 0,
			{"chart_values_10min update point: Nov/15/2023 12:20:00-Nov/15/2023 12:30:00",
				"chart_values_2hour update point: Nov/15/2023 10:00:00-Nov/15/2023 12:00:00",
				"chart_values_1day update point: Nov/14/2023 00:00:00-Nov/15/2023 00:00:00"},
			{1, 2, 3, 0, 1, 2, 3}},
		{"stopped for a day", now - 86400 - 4 * 60 - 56,  // Nov 14, 12:30:00
			{"chart_values_10min update point: Nov/14/2023 12:30:00-Nov/14/2023 12:40:00",
				"chart_values_10min update point: Nov/15/2023 12:20:00-Nov/15/2023 12:30:00",
				"chart_values_2hour update point: Nov/14/2023 12:00:00-Nov/14/2023 14:00:00",
				"chart_values_2hour update point: Nov/15/2023 10:00:00-Nov/15/2023 12:00:00",
				"chart_values_1day update point: Nov/14/2023 00:00:00-Nov/15/2023 00:00:00"},
			{1, 2, 3, 0, 1, 2, 3}},
		{"same period", now - 120, {}, {}},
		{"next 10 minutes", now - 5 * 60,  // 12:29:56: 12:20 just passed; 12:30 boundary crossed
			{"chart_values_10min update point: Nov/15/2023 12:20:00-Nov/15/2023 12:30:00"}, {1, 0}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		changed.clear();
		start(now - 120, c.last);
		EXPECT_EQ(aggregatesOfARun(*clock), c.aggregates);
		EXPECT_EQ(changed, c.changedTables);
		EXPECT_EQ(stored, now);
	}
}

}  // namespace
