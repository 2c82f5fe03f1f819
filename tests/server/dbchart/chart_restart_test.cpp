// The chart manager across a restart of the server: each maintenance run's
// time is stored with the configuration, and the restarted server gives it
// back to the manager (built before the configuration loads), so the first
// run after the restart averages the period that ended while it was down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "server/dbchart/chart_manager.h"
#include "tests/server/app/app_fixture.h"
#include "tests/server/dbchart/chart_day.h"
#include "tests/server/dbchart/chart_log.h"

namespace {

using wardex::test::kDay;

constexpr uint32_t kFirstRun = kDay + 12 * 3600 + 19 * 60 + 56;  // 12:19:56

class ChartRestartTest : public apptest::AppFixture {
protected:
	ChartManager& charts() { return *app->server()->charts(); }

	zt::ManualClock clock{1000000, int64_t(kFirstRun) * 1000};
};

TEST_F(ChartRestartTest, TheRestartedServerAveragesThePeriodItWasDownFor)
{
	apply(true, "data");
	ASSERT_TRUE(app->serverStarted());
	EXPECT_EQ(charts().lastMaintenanceTime(), 0u);  // a new store: never run
	charts().checkUpdate();
	EXPECT_EQ(app->server()->getConfig()->lastChartMaintenanceTime, kFirstRun);

	apply(false, "data");
	clock.advance(15 * 60 * 1000);  // down until 12:34:56
	apply(true, "data");
	ASSERT_TRUE(app->serverStarted());
	EXPECT_EQ(charts().lastMaintenanceTime(), kFirstRun);

	std::vector<std::string> tenMinutePoints;
	for (const std::string& line : wardex::test::aggregatesLoggedBy([&] { charts().checkUpdate(); }))
		if (line.rfind("chart_values_10min ", 0) == 0)
			tenMinutePoints.push_back(line.substr(19));
	EXPECT_EQ(tenMinutePoints,
		(std::vector<std::string>{"update point: Nov/15/2023 12:10:00-Nov/15/2023 12:20:00",
			"update point: Nov/15/2023 12:20:00-Nov/15/2023 12:30:00"}));
	EXPECT_EQ(app->server()->getConfig()->lastChartMaintenanceTime, kFirstRun + 15 * 60);
	EXPECT_EQ(app->server()->getConfig()->currentSeconds, kFirstRun + 15 * 60)
		<< "the change clients are told of carries the server's clock";
}

}  // namespace
