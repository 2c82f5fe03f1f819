// A server restarted while it probes holds what it held before: over many
// probe rounds after the restart, the timers armed on its main loop and its
// resident memory stay where they were after the first rounds. Rounds are
// counted by the status changes the outage history took, read from the
// settings holder's counters command, never by time.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <fstream>
#include <string>

#include "server/settings/settings_commands.h"
#include "tests/server/integration/monitoring_fixture.h"

namespace wardex::test {
namespace {

constexpr uint32_t kServiceCount = 20;

class RestartGrowthTest : public MonitoringFixture {
protected:
	zt::message counters()
	{
		ZtcResult r = ztc({kSettings, "--cmd", std::to_string(SETTINGS_CMD_COUNTERS)});
		EXPECT_EQ(r.status, 0) << r.out << r.err;
		return r.reply;
	}
	// The counters once the outage history has taken at least rounds probe
	// results of every service.
	zt::message afterRounds(uint64_t rounds)
	{
		zt::message now;
		EXPECT_TRUE(eventually(
			[&] {
				now = counters();
				return now.get<uint64_t>(SETTINGS_COUNT_CHANGES_TAKEN) >= rounds * kServiceCount;
			},
			std::chrono::seconds(60), std::chrono::milliseconds(200)))
			<< zt::toJson(now);
		return now;
	}
	long residentKb()
	{
		std::ifstream status("/proc/" + std::to_string(wardex->pid()) + "/status");
		std::string line;
		while (std::getline(status, line))
			if (line.rfind("VmRSS:", 0) == 0)
				return std::stol(line.substr(6));
		return -1;
	}
};

TEST_F(RestartGrowthTest, ARestartedServerHoldsSteadyTimersAndMemoryOverProbeRounds)
{
	uint32_t ping = probeId("ping");
	ASSERT_NE(ping, BADID);
	for (uint32_t i = 0; i < kServiceCount; i++) {
		std::string address = "127.0.1." + std::to_string(i + 1);
		Service s;
		s.deviceID = addDevice("host " + address, address.c_str());
		s.probeID = ping;
		s.probeInterval = 1;
		ASSERT_NE(added(kServices, s), BADID);
	}
	afterRounds(2);
	ASSERT_EQ(setSettings(false, "data").status, 0);
	ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
	ASSERT_EQ(setSettings(true, "data").status, 0);
	ASSERT_TRUE(waitState("running")) << state();

	zt::message early = afterRounds(3);
	long earlyKb = residentKb();
	zt::message late = afterRounds(20);
	long lateKb = residentKb();
	uint32_t earlyTimers = early.get<uint32_t>(SETTINGS_COUNT_TIMERS);
	uint32_t lateTimers = late.get<uint32_t>(SETTINGS_COUNT_TIMERS);
	// One probe timer a service, beside the server's own; a probe in flight
	// at the reading holds a time-out more.
	EXPECT_GE(earlyTimers, kServiceCount) << zt::toJson(early);
	EXPECT_LE(lateTimers, earlyTimers + kServiceCount)
		<< "early " << zt::toJson(early) << "\nlate " << zt::toJson(late);
	EXPECT_LE(late.get<uint32_t>(SETTINGS_COUNT_OUTAGE_RECORDS), kServiceCount) << zt::toJson(late);
	EXPECT_EQ(late.get<uint32_t>(SETTINGS_COUNT_OUTAGES_WAITING), 0u) << zt::toJson(late);
	EXPECT_EQ(late.get<uint32_t>(SETTINGS_COUNT_CHANGES_HELD), 0u) << zt::toJson(late);
	EXPECT_LE(late.get<uint32_t>(SETTINGS_COUNT_REQUESTS), early.get<uint32_t>(SETTINGS_COUNT_REQUESTS) + kServiceCount)
		<< zt::toJson(late);
	// Seventeen rounds of every service: a few hundred results, each a
	// sample and an outage change, whose leak would show as memory.
	ASSERT_GT(earlyKb, 0);
	EXPECT_LE(lateKb, earlyKb + 2048) << "resident KiB after 3 rounds " << earlyKb << ", after 20 " << lateKb;
}

}  // namespace
}  // namespace wardex::test
