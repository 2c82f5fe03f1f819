// Devices on many addresses whose interface tables never end and whose
// descriptions fill a value's bound, each refreshed once by a client with
// read rights (command 30): each walk stops at its own bound, and together
// they stop at what the rows of all tables may keep, which wardex's log
// names. Wardex's heap in use stays within that bound, and the rows go when
// their devices are removed. The bound of all tables is lowered (wardex's
// --snmp-rows-bytes) so that the walks of a few devices cross it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/schema/device_types.h"
#include "base/schema/rule_types.h"
#include "common/maps/snmp_table_map.h"
#include "platform/courier/message_json.h"
#include "server/settings/settings_commands.h"
#include "server/snmp/snmp_walk_limits.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/server/snmp/integration/agent_profile.h"
#include "tests/server/snmp/integration/endless_agent.h"
#include "tests/server/snmp/integration/table_names.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFirstAddress = 0x7f000015;  // 127.0.0.21 and on: devices of their own
constexpr size_t kAgents = 6;
constexpr size_t kDescrBytes = 4000;
constexpr size_t kBytesOfAllTables = 8 * 1024 * 1024;
// What wardex's heap may hold beyond the rows' bound: the walks' requests
// and replies in flight, the log, the devices.
constexpr uint64_t kMargin = 4 * 1024 * 1024;

class RowsOfAllTablesTest : public MonitoringFixture {
protected:
	Process* startWardex() override
	{
		return startProgram(WARDEX_BIN,
			{"--syslog-address", "127.0.0.1", "--snmp-rows-bytes", std::to_string(kBytesOfAllTables)}, 103);
	}

	// The agents, a profile that reaches them all (one port on every
	// address), and a device at each address.
	void startAgents()
	{
		for (size_t i = 0; i < kAgents; i++) {
			agents.push_back(std::make_unique<snmptest::EndlessAgent>());
			ASSERT_TRUE(agents.back()->start(kFirstAddress + i, kDescrBytes, i ? agents[0]->port : 0))
				<< "no agent at 127.0.0." << (21 + i);
		}
		SnmpProfile profile = snmptest::agentProfile("endless", agents[0]->port);
		profileId = added(kSnmpProfiles, profile);
		ASSERT_NE(profileId, BADID);
		for (size_t i = 0; i < kAgents; i++) {
			Device d;
			d.name = "endless " + std::to_string(i);
			d.addresses = {htonl(kFirstAddress + i)};
			d.snmpProfileID = profileId;
			devices.push_back(added(kDevices, d));
			ASSERT_NE(devices.back(), BADID);
		}
	}

	ZtcResult refresh(uint32_t address)
	{
		zt::message m;
		m.insert(SNMP_REFRESH_ADDRESS, zt::Be32{htonl(address)});
		m.insert(SNMP_REFRESH_PROFILE, profileId);
		return ztc({kSnmpInterfaces, "--cmd", "30", zt::toJson(m)});
	}
	uint32_t interfaceRows()
	{
		return ztc({kSnmpInterfaces, "--cmd", "0xfe0015", "{}"}).reply.get<uint32_t>(zt::OBJ_COUNT);
	}
	uint64_t heapInUse() { return counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE); }
	// Whether the walk of the agent at address stopped at a bound, any bound.
	bool stopped(uint32_t address)
	{
		std::string line = snmpWalkStoppedText(0, htonl(address), kInterfaceTable, "\n");
		return wardex->log().find(line.substr(0, line.find('\n'))) != std::string::npos;
	}
	bool stoppedAt(uint32_t address, const std::string& bound)
	{
		return wardex->log().find(snmpWalkStoppedText(0, htonl(address), kInterfaceTable, bound)) != std::string::npos;
	}

	std::vector<std::unique_ptr<snmptest::EndlessAgent>> agents;
	std::vector<uint32_t> devices;
	uint32_t profileId = BADID;
};

TEST_F(RowsOfAllTablesTest, WalksOfManyDevicesStopWhereAllTablesAreFullAndGoWithTheirDevices)
{
	startAgents();
	if (HasFatalFailure())
		return;
	const uint64_t before = heapInUse();
	ASSERT_GT(before, 0u) << "no heap figure";
	for (size_t i = 0; i < kAgents; i++)
		ASSERT_EQ(refresh(kFirstAddress + i).status, 0);
	// A row costs one round trip: some thousands of them on a loaded machine.
	ASSERT_TRUE(eventually(
		[&] {
			for (size_t i = 0; i < kAgents; i++)
				if (!stopped(kFirstAddress + i))
					return false;
			return true;
		},
		600s, 500ms))
		<< wardex->log().substr(0, 4000);
	const uint64_t walked = heapInUse();
	const uint32_t rows = interfaceRows();
	RecordProperty("heap_in_use_before", std::to_string(before));
	RecordProperty("heap_in_use_walked", std::to_string(walked));
	RecordProperty("interface_rows", std::to_string(rows));
	EXPECT_LE(walked, before + kBytesOfAllTables + kMargin)
		<< "heap in use " << before << " before the walks, " << walked << " after, with " << rows << " rows";
	const std::string bound = std::to_string(kBytesOfAllTables) + " bytes of all tables";
	size_t stoppedAtAllTables = 0;
	for (size_t i = 0; i < kAgents; i++)
		stoppedAtAllTables += stoppedAt(kFirstAddress + i, bound);
	EXPECT_GT(stoppedAtAllTables, 0u) << wardex->log().substr(0, 4000);
	// Each row holds a description of 4,000 bytes: the bound holds some 1,800.
	EXPECT_GT(rows, 1000u);
	EXPECT_LT(rows, kBytesOfAllTables / kDescrBytes);

	for (uint32_t device : devices)
		ASSERT_EQ(ztc({kDevices, "--cmd", "0xfe0006", "{" + u32Field(zt::OBJ_ID, device) + "}"}).status, 0);
	EXPECT_TRUE(eventually([&] { return interfaceRows() == 0; }, 60s, 200ms)) << interfaceRows() << " rows left";
	const uint64_t after = heapInUse();
	RecordProperty("heap_in_use_after_removal", std::to_string(after));
	EXPECT_LE(after, before + kMargin) << "heap in use " << before << " before the walks, " << after
									   << " once their devices went";
}

}  // namespace
}  // namespace wardex::test
