// A device that answers every request late, on the running suite: a
// client's refresh of its endless interface table (command 30) stops at the
// walk's time, keeps the rows read by then and says so in wardex's log,
// naming the device, the table and the bound. The bound is lowered
// (wardex's --snmp-walk-seconds) so that the test waits seconds, not minutes.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <string>

#include "base/schema/rule_types.h"
#include "common/maps/snmp_table_map.h"
#include "platform/courier/message_json.h"
#include "server/snmp/snmp_walk_limits.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/server/snmp/integration/agent_profile.h"
#include "tests/server/snmp/integration/endless_agent.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSlowAgentAddress = 0x7f00001f;  // 127.0.0.31: a device of its own
constexpr uint32_t kWalkSeconds = 3;

class SlowAgentTest : public MonitoringFixture {
protected:
	Process* startWardex() override
	{
		return startProgram(WARDEX_BIN,
			{"--syslog-address", "127.0.0.1", "--snmp-walk-seconds", std::to_string(kWalkSeconds)}, 103);
	}

	snmptest::EndlessAgent agent;
};

TEST_F(SlowAgentTest, ARefreshOfADeviceThatAnswersLateStopsAtTheWalksTime)
{
	agent.delayMs = 200;
	ASSERT_TRUE(agent.start(kSlowAgentAddress)) << "no agent at 127.0.0.31";
	SnmpProfile profile = snmptest::agentProfile("slow", agent.port);
	uint32_t profileId = added(kSnmpProfiles, profile);
	ASSERT_NE(profileId, BADID);

	zt::message m;
	m.insert(SNMP_REFRESH_ADDRESS, zt::Be32{htonl(kSlowAgentAddress)});
	m.insert(SNMP_REFRESH_PROFILE, profileId);
	ASSERT_EQ(ztc({kSnmpInterfaces, "--cmd", "30", zt::toJson(m)}).status, 0);
	const std::string line = snmpWalkStoppedText(0, htonl(kSlowAgentAddress), "Snmp Interface table 1.3.6.1.2.1.2.2.1",
		std::to_string(kWalkSeconds) + " seconds per walk");
	ASSERT_TRUE(eventually([&] { return wardex->log().find(line) != std::string::npos; }, 120s, 200ms))
		<< agent.highestRow() << " rows walked\n"
		<< wardex->log().substr(0, 4000);
	const uint32_t rows = ztc({kSnmpInterfaces, "--cmd", "0xfe0015", "{}"}).reply.get<uint32_t>(zt::OBJ_COUNT);
	EXPECT_GT(rows, 0u) << "the rows read within the time are kept";
	EXPECT_EQ(rows + 1, agent.highestRow()) << "the row met past the time is not";
}

}  // namespace
}  // namespace wardex::test
