// A server restarted while it probes holds what it held before: over many
// probe rounds after the restart, the timers armed on its main loop and its
// resident memory stay where they were after the first rounds. Rounds are
// counted by the status changes the outage history took, read from the
// settings holder's counters command, never by time. The MAC-mapping sweep
// over many SNMP devices, before and after a restart, leaves as many timers
// armed as there were without the devices: sweeps are counted in poll steps.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "server/settings/settings_commands.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/server/snmp/integration/test_agent.h"

namespace wardex::test {
namespace {

constexpr uint32_t kRestartedServiceCount = 20;

class RestartGrowthTest : public MonitoringFixture {
protected:
	uint32_t armedTimers() { return counters().get<uint32_t>(SETTINGS_COUNT_TIMERS); }
	long residentKb() { return wardex->residentKb(); }
};

TEST_F(RestartGrowthTest, ARestartedServerHoldsSteadyTimersAndMemoryOverProbeRounds)
{
	uint32_t ping = probeId("ping");
	ASSERT_NE(ping, BADID);
	for (uint32_t i = 0; i < kRestartedServiceCount; i++) {
		std::string address = "127.0.1." + std::to_string(i + 1);
		Service s;
		s.deviceID = addDevice("host " + address, address.c_str());
		s.probeID = ping;
		s.probeInterval = 1;
		ASSERT_NE(added(kServices, s), BADID);
	}
	afterRounds(2, kRestartedServiceCount, std::chrono::seconds(60));
	ASSERT_EQ(setSettings(false, "data").status, 0);
	ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
	ASSERT_EQ(setSettings(true, "data").status, 0);
	ASSERT_TRUE(waitState("running")) << state();

	zt::message early = afterRounds(3, kRestartedServiceCount, std::chrono::seconds(60));
	long earlyKb = residentKb();
	zt::message late = afterRounds(20, kRestartedServiceCount, std::chrono::seconds(60));
	long lateKb = residentKb();
	uint32_t earlyTimers = early.get<uint32_t>(SETTINGS_COUNT_TIMERS);
	uint32_t lateTimers = late.get<uint32_t>(SETTINGS_COUNT_TIMERS);
	// One probe timer a service, beside the server's own; a probe in flight
	// at the reading holds a time-out more.
	EXPECT_GE(earlyTimers, kRestartedServiceCount) << zt::toJson(early);
	EXPECT_LE(lateTimers, earlyTimers + kRestartedServiceCount)
		<< "early " << zt::toJson(early) << "\nlate " << zt::toJson(late);
	EXPECT_LE(late.get<uint32_t>(SETTINGS_COUNT_OUTAGE_RECORDS), kRestartedServiceCount) << zt::toJson(late);
	EXPECT_EQ(late.get<uint32_t>(SETTINGS_COUNT_OUTAGES_WAITING), 0u) << zt::toJson(late);
	EXPECT_EQ(late.get<uint32_t>(SETTINGS_COUNT_CHANGES_HELD), 0u) << zt::toJson(late);
	EXPECT_LE(late.get<uint32_t>(SETTINGS_COUNT_REQUESTS),
		early.get<uint32_t>(SETTINGS_COUNT_REQUESTS) + kRestartedServiceCount)
		<< zt::toJson(late);
	// Seventeen rounds of every service: a few hundred results, each a
	// sample and an outage change, whose leak would show as memory.
	ASSERT_GT(earlyKb, 0);
	EXPECT_LE(lateKb, earlyKb + 2048) << "resident KiB after 3 rounds " << earlyKb << ", after 20 " << lateKb;
}

constexpr uint32_t kSweptDevices = 50;
// The server's own timers come and go (a request on its way, a flush); the
// sweep's sessions, four a device, would be hundreds.
constexpr uint32_t kTimerSlack = 12;

// Every device the MAC-mapping sweep visits opens a session per SNMP table
// it reads, each to end after an hour without a request. The sessions all
// wait on one timer: with fifty devices swept, before and after a restart,
// the timers armed come back to what they were without the devices.
TEST_F(RestartGrowthTest, TheMacSweepsSessionsShareOneIdleTimerOverARestart)
{
	snmptest::TestAgent agent;
	ASSERT_TRUE(agent.start(root(), "", "", kSweptDevices));
	SnmpProfile profile;
	profile.name = "swept";
	profile.version = 1;  // v2c
	profile.port = agent.port;
	profile.community = snmptest::TestAgent::kCommunity;
	snmptest::TestAgent::loadedMachineTiming(profile);
	uint32_t profileId = added(kSnmpProfiles, profile);
	ASSERT_NE(profileId, BADID);
	const uint32_t withoutDevices = armedTimers();
	for (uint32_t n = 1; n <= kSweptDevices; n++) {
		Device d;
		d.name = "swept " + std::to_string(n);
		d.addresses = {htonl(0x7f000000 + n)};
		d.snmpProfileID = profileId;
		ASSERT_NE(added(kDevices, d), BADID);
	}
	const auto expected = agent.expectedMacMappings();
	ASSERT_FALSE(expected.empty());
	// A step visits the device after the last one visited: as many steps as
	// devices visit them all, whatever steps the poll's own timer adds.
	auto sweep = [&] {
		for (uint32_t n = 0; n < kSweptDevices; n++)
			ASSERT_EQ(ztc({kMacMappings, "--cmd", "30", "{}"}).status, 0);
	};
	auto mapped = [&] {
		std::set<std::tuple<uint32_t, std::string, uint32_t>> seen;
		for (const zt::message& m : all(kMacMappings))
			seen.emplace(ntohl(m.get<zt::Be32>(key(TypeIndex::MacMapping, "address")).value),
				m.get<std::string>(key(TypeIndex::MacMapping, "mac")),
				m.get<uint32_t>(key(TypeIndex::MacMapping, "sourceType")));
		return std::includes(seen.begin(), seen.end(), expected.begin(), expected.end());
	};
	uint32_t timers = 0;
	auto settles = [&] {
		return eventually(
			[&] {
				timers = armedTimers();
				return timers <= withoutDevices + kTimerSlack;
			},
			std::chrono::seconds(60), std::chrono::milliseconds(500));
	};
	for (const char* when : {"first sweep", "sweep after a restart"}) {
		SCOPED_TRACE(when);
		if (when != std::string("first sweep")) {
			ASSERT_EQ(setSettings(false, "data").status, 0);
			ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
			ASSERT_EQ(setSettings(true, "data").status, 0);
			ASSERT_TRUE(waitState("running")) << state();
		}
		ASSERT_NO_FATAL_FAILURE(sweep());
		EXPECT_TRUE(eventually(mapped, std::chrono::seconds(60), std::chrono::milliseconds(500)))
			<< "the agent's tables were read";
		EXPECT_TRUE(settles()) << timers << " timers armed, " << withoutDevices << " without the devices";
	}
}

}  // namespace
}  // namespace wardex::test
