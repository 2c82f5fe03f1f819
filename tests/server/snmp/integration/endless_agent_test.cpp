// A device whose interface table never ends, on the running suite: a client's
// refresh of the table (command 30, read rights only) and a discovery of the
// device each walk it to the server's bound and no further, keep what lies
// within it, and say in wardex's log which device, table and bound; a value
// longer than a value's bound ends the walk at once. A device that stops
// answering partway keeps the rows not reached.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <string>

#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "common/maps/snmp_table_map.h"
#include "platform/courier/message_json.h"
#include "server/snmp/snmp_walk_limits.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/server/snmp/integration/agent_profile.h"
#include "tests/server/snmp/integration/endless_agent.h"
#include "tests/server/snmp/integration/table_names.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDiscoverInfos = "103,11";
constexpr uint32_t kEndlessAgentAddress = 0x7f000002;  // 127.0.0.2: a device of its own, not the host

// The endless agent beside the running suite, with an SNMP profile that
// reaches it (version 2c, its port) and every other profile given up
// quickly: a discovery asks each address with every profile.
class EndlessAgentTest : public MonitoringFixture {
protected:
	void startAgent(size_t descrBytes = 0)
	{
		ASSERT_TRUE(agent.start(kEndlessAgentAddress, descrBytes));
		zt::message timing;
		timing.insert(key(TypeIndex::SnmpProfile, "tryCount"), uint32_t(2));
		timing.insert(key(TypeIndex::SnmpProfile, "tryTimeout"), uint32_t(1000));
		for (const zt::message& profile : all(kSnmpProfiles))
			if (profile.get<uint32_t>(key(TypeIndex::SnmpProfile, "version")) != BADID) {
				ASSERT_EQ(set(kSnmpProfiles, profile.get<uint32_t>(zt::OBJ_ID), timing).status, 0);
			}
		SnmpProfile profile = snmptest::agentProfile("endless", agent.port);
		profileId = added(kSnmpProfiles, profile);
		ASSERT_NE(profileId, BADID);
	}

	ZtcResult refresh()
	{
		zt::message m;
		m.insert(SNMP_REFRESH_ADDRESS, zt::Be32{htonl(kEndlessAgentAddress)});
		m.insert(SNMP_REFRESH_PROFILE, profileId);
		return ztc({kSnmpInterfaces, "--cmd", "30", zt::toJson(m)});
	}
	uint32_t interfaceRows()
	{
		return ztc({kSnmpInterfaces, "--cmd", "0xfe0015", "{}"}).reply.get<uint32_t>(zt::OBJ_COUNT);
	}
	// Refreshes until the row count is rows (a pass younger than a minute is
	// served without a walk); false after 300 s.
	bool refreshUntilRows(uint32_t rows)
	{
		return eventually(
			[&] {
				refresh();
				return interfaceRows() == rows;
			},
			300s, 2s);
	}
	// The warning of a walk of the interface table stopped at bound, once in wardex's log.
	bool warned(const std::string& bound, std::chrono::seconds timeout)
	{
		std::string line = snmpWalkStoppedText(0, htonl(kEndlessAgentAddress), kInterfaceTable, bound);
		return eventually([&] { return wardex->log().find(line) != std::string::npos; }, timeout, 200ms);
	}

	snmptest::EndlessAgent agent;
	uint32_t profileId = BADID;
};

TEST_F(EndlessAgentTest, ARefreshStopsAtTheRowsOfATableAndKeepsThem)
{
	startAgent();
	ASSERT_EQ(refresh().status, 0);
	const size_t bound = SnmpWalkLimits().rowsPerTable;
	// A row costs one round trip: about a minute for the bound on a loaded machine.
	ASSERT_TRUE(warned(std::to_string(bound) + " rows per table", 300s)) << agent.highestRow() << " rows walked\n"
																		 << wardex->log().substr(0, 4000);
	EXPECT_EQ(agent.highestRow(), bound + 1) << "the row past the bound was the last asked";
	EXPECT_EQ(interfaceRows(), bound);
}

TEST_F(EndlessAgentTest, AValueLongerThanItsBoundEndsTheWalkAtOnce)
{
	const size_t bound = SnmpWalkLimits().bytesPerValue;
	startAgent(60000);
	ASSERT_EQ(refresh().status, 0);
	ASSERT_TRUE(warned(std::to_string(bound) + " bytes per value", 60s)) << wardex->log().substr(0, 4000);
	EXPECT_EQ(agent.highestRow(), 1u);
	EXPECT_EQ(interfaceRows(), 0u) << "the row with the long value is not kept";
}

// A device that stops answering partway through a refresh keeps the rows the
// walk did not reach, and wardex's log says how far the walk got; a device
// whose table really shrank (answered to its end) loses the rows gone.
TEST_F(EndlessAgentTest, ARefreshCutShortByTheDeviceKeepsTheRowsItDidNotReach)
{
	agent.rows = 40;
	startAgent();
	zt::message quick;  // the cut walk ends soon
	quick.insert(key(TypeIndex::SnmpProfile, "tryCount"), uint32_t(2));
	quick.insert(key(TypeIndex::SnmpProfile, "tryTimeout"), uint32_t(2000));
	ASSERT_EQ(set(kSnmpProfiles, profileId, quick).status, 0);
	ASSERT_TRUE(refreshUntilRows(40)) << interfaceRows() << " rows";

	agent.silentFrom = 11;
	ASSERT_TRUE(eventually(
		[&] {
			refresh();
			return agent.unanswered() > 0;
		},
		300s, 2s))
		<< "the next pass asked past row 10";
	const std::string line = snmpWalkTimedOutText(0, htonl(kEndlessAgentAddress), kInterfaceTable, 10, 30);
	const auto logged = [&] { return wardex->log().find(line) != std::string::npos; };
	EXPECT_TRUE(eventually([&] { return logged() || interfaceRows() != 40; }, 120s, 200ms));
	EXPECT_TRUE(logged()) << wardex->log().substr(0, 4000);
	EXPECT_EQ(interfaceRows(), 40u);

	agent.silentFrom = 0;
	agent.rows = 25;
	EXPECT_TRUE(refreshUntilRows(25)) << interfaceRows() << " rows";
}

TEST_F(EndlessAgentTest, ADiscoveryOfTheDeviceEndsAndFindsIt)
{
	startAgent();
	DiscoverInfo d;
	d.scanNetworks = {htonl(kEndlessAgentAddress), htonl(kEndlessAgentAddress)};
	d.addServiceLess = true;
	d.probeIDs = {probeId("rnd 50:50")};  // a quick probe: the device's services are not the point
	zt::message fields;
	d.save(fields, MASK_CLIENT);
	fields.insert(zt::OBJ_ID, idNamed(kNetMaps, "Local"));
	ZtcResult r = ztc({kNetMaps, "--cmd", "32", zt::toJson(fields)});
	ASSERT_EQ(r.status, 0) << r.out << r.err;
	// Ended as every run ends: no longer scanning, 100 %, and what it found.
	const auto ended = [&] {
		std::vector<zt::message> runs = all(kDiscoverInfos);
		for (const zt::message& run : runs)
			if (run.get<bool>(key(TypeIndex::DiscoverInfo, "scanning")) ||
				run.get<uint32_t>(key(TypeIndex::DiscoverInfo, "scanProgress")) != 100 ||
				run.get<std::string>(key(TypeIndex::DiscoverInfo, "scanString")).rfind("found ", 0) != 0)
				return false;
		return !runs.empty();
	};
	const size_t bound = SnmpWalkLimits().rowsPerTable;
	EXPECT_TRUE(eventually(ended, 300s, 1s)) << agent.highestRow() << " rows walked";
	EXPECT_TRUE(warned(std::to_string(bound) + " rows per table", 10s));
	EXPECT_EQ(agent.highestRow(), bound + 1);
	bool found = false;
	for (const zt::message& device : all(kDevices))
		for (zt::Be32 address : device.get<std::vector<zt::Be32>>(key(TypeIndex::Device, "addresses")))
			found = found || address.value == htonl(kEndlessAgentAddress);
	EXPECT_TRUE(found) << "the run added the device";
}

}  // namespace
}  // namespace wardex::test
