// A server that only probes holds a steady heap: with a few hundred ping
// services answering every second, the heap in use that the settings
// holder's counters command reports is the same after the sixtieth probe
// round as after the third, within what a round's requests in flight hold.
// Meanwhile the MAC-mapping poll visits every device, as it does on its own
// timer one device at a time: the devices answer no SNMP, so a visit must
// leave nothing behind once its requests are over. Rounds are counted by the
// probe results the outage history took and the visits by the poll's steps,
// never by time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "server/settings/settings_commands.h"
#include "tests/server/integration/monitoring_fixture.h"

namespace wardex::test {
namespace {

constexpr uint32_t kProbedServiceCount = 300;

class ProbeHeapTest : public MonitoringFixture {
protected:
	// Of several readings after rounds probe rounds, the one with the fewest
	// requests in flight: each request waiting for its reply holds some heap
	// until it comes, and on a busy machine hundreds may be waiting at once.
	zt::message quietestAfter(uint64_t rounds, std::chrono::seconds patience)
	{
		zt::message quietest = afterRounds(rounds, kProbedServiceCount, patience);
		for (int i = 0; i < 20; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			zt::message now = counters();
			if (now.get<uint32_t>(SETTINGS_COUNT_REQUESTS) < quietest.get<uint32_t>(SETTINGS_COUNT_REQUESTS))
				quietest = now;
		}
		return quietest;
	}
};

TEST_F(ProbeHeapTest, HeapInUseIsTheSameAtRoundSixtyAsAtRoundThree)
{
	// The poll visits only when the test steps it, so that its visits end.
	ASSERT_NO_FATAL_FAILURE(quietMacPoll());
	const uint32_t ping = probeId("ping");
	ASSERT_NE(ping, BADID);
	for (uint32_t i = 0; i < kProbedServiceCount; i++) {
		const std::string address = "127.0." + std::to_string(2 + i / 250) + "." + std::to_string(1 + i % 250);
		Service s;
		s.deviceID = addDevice("host " + address, address.c_str());
		s.probeID = ping;
		s.probeInterval = 1;
		// No chart rows: the database's page cache fills as its file grows,
		// up to its own bound, which is not what this test watches.
		s.history = false;
		ASSERT_NE(added(kServices, s), BADID);
	}
	const zt::message early = quietestAfter(3, std::chrono::seconds(39));
	// One poll step visits the device after the last one visited: as many
	// steps as devices (the poll's own one too) visit them all.
	for (uint32_t n = 0; n <= kProbedServiceCount; n++)
		ASSERT_EQ(ztc({kMacMappings, "--cmd", "30", "{}"}).status, 0);
	// The late reading comes once the visits' requests are over: on a busy
	// machine the steps may take past the sixtieth round, and a reading
	// then would count what the visits still wait for.
	EXPECT_TRUE(eventually([&] { return counters().get<uint32_t>(SETTINGS_COUNT_SNMP_REQUESTS) == 0; },
		std::chrono::seconds(120), std::chrono::milliseconds(200)));
	const zt::message late = quietestAfter(60, std::chrono::seconds(210));
	const uint64_t earlyBytes = early.get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE);
	const uint64_t lateBytes = late.get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE);
	ASSERT_GT(earlyBytes, 0u) << "no heap figure: " << zt::toJson(early);
	RecordProperty("heap_in_use_round_3", std::to_string(earlyBytes));
	RecordProperty("heap_in_use_round_60", std::to_string(lateBytes));
	// Every round's requests and replies come and go; what would stay is some
	// bytes a probe result (57 rounds of 300) or a kilobyte a device visited.
	// A request still in flight at the late reading and not at the early one
	// holds its bytes (some 1.4 KiB) until its reply: those are allowed for.
	const uint32_t earlyRequests = early.get<uint32_t>(SETTINGS_COUNT_REQUESTS);
	const uint32_t lateRequests = late.get<uint32_t>(SETTINGS_COUNT_REQUESTS);
	const uint64_t inFlight = lateRequests > earlyRequests ? uint64_t(lateRequests - earlyRequests) * 1536 : 0;
	constexpr uint64_t kBound = 256 * 1024;
	EXPECT_LE(lateBytes, earlyBytes + kBound + inFlight)
		<< "heap in use after 3 rounds " << earlyBytes << ", after 60 " << lateBytes << "\nearly " << zt::toJson(early)
		<< "\nlate " << zt::toJson(late);
}

}  // namespace
}  // namespace wardex::test
