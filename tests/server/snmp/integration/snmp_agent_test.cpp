// The server's SNMP side against a real snmpd through talmord's [34] on a
// broker of the test's own: the SNMP probe's verdicts, the interface table
// walk, interface rates on loopback and the MAC mappings of the agent's
// address and ARP tables, each checked against net-snmp's own tools on the
// same agent.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <map>
#include <set>
#include <thread>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "common/maps/device_maps.h"
#include "common/maps/mac_mappings.h"
#include "common/maps/snmp_maps.h"
#include "platform/courier/clock.h"
#include "server/snmp/mac_poll.h"
#include "server/snmp/snmp_probe_check.h"
#include "server/snmp/snmp_refresher.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/server/snmp/fake_agent.h"
#include "tests/server/snmp/integration/bus_sender.h"
#include "tests/server/snmp/integration/test_agent.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/ports.h"
#include "tests/support/recording_looper.h"

namespace {

using Oid = std::vector<uint32_t>;
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

class AgentTest : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_TRUE(agent.start(root()));
		ASSERT_NE(startProgram(TALMORD_BIN, {}, 34), nullptr);
		client = connectClient();
		ASSERT_NE(client, nullptr);
		sender = std::make_unique<snmptest::BusSnmpSender>(*client);
		refresher = std::make_unique<SnmpRefresher>(*sender, profiles);
		profiles.fixed->version = 1;
		profiles.fixed->port = agent.port;
		profiles.fixed->community = snmptest::TestAgent::kCommunity;
		profiles.fixed->tryCount = 1;
	}
	void TearDown() override
	{
		refresher.reset();
		sender.reset();
		client.reset();
		BusFixture::TearDown();
	}

	// The interface rows after a whole walk of the agent's ifTable.
	std::vector<SrvSnmpInterface*> walkInterfaces()
	{
		ref<RefObject> waiting = refresher->request(
			*interfaces, 0, kLoopback, BADID, [](auto&) {}, {}, 0);
		EXPECT_TRUE(sender->deliverAll());
		std::vector<SrvSnmpInterface*> rows;
		for (BaseObject* o = interfaces->next(nullptr); o; o = interfaces->next(o))
			rows.push_back(static_cast<SrvSnmpInterface*>(o));
		return rows;
	}

	Common common;
	snmptest::TestAgent agent;
	std::unique_ptr<wardex::test::BusPeer> client;
	std::unique_ptr<snmptest::BusSnmpSender> sender;
	snmptest::FixedProfiles profiles;
	std::unique_ptr<SnmpRefresher> refresher;
	wardex::test::RecordingLooper looper;
	ref<SnmpInterfaces> interfaces{new SnmpInterfaces};
};

TEST_F(AgentTest, TheSnmpProbeJudgesSysName)
{
	const Oid sysName = {1, 3, 6, 1, 2, 1, 1, 5, 0};
	auto verdict = [&](uint32_t type, const std::string& expected) {
		zt::message request = snmpRequest(0, kLoopback, *profiles.fixed, false, {sysName});
		Probe probe;
		probe.snmpOid = sysName;
		probe.snmpOidType = type;
		probe.snmpCompareMethod = 1;  // ==
		probe.snmpValueString = expected;
		zt::message body = request;
		body.remove(zt::SYS_TO);
		body.remove(zt::SYS_COMMAND);
		auto reply = client->call({34}, 2, body);
		EXPECT_TRUE(reply.has_value());
		return judgeSnmpAnswer(probe, reply ? *reply : zt::message());
	};
	std::string name = snmptest::TestAgent::valueOf(agent.tool("snmpget", ".1.3.6.1.2.1.1.5.0").at(0));
	EXPECT_EQ(name, "\"wardex-test\"") << "what snmpget reads";
	EXPECT_EQ(verdict(4, "wardex-test"), (SnmpProbeVerdict{"", true}));
	EXPECT_EQ(verdict(2, "wardex-test"), (SnmpProbeVerdict{"type mismatch (integer != octet string)", false}));
	EXPECT_EQ(verdict(4, "other"), (SnmpProbeVerdict{"statement wardex-test == other not true", true}));
}

TEST_F(AgentTest, OneRowPerInterfaceThatSnmpwalkLists)
{
	std::set<std::string> expected = agent.interfaceNames();
	ASSERT_FALSE(expected.empty());
	EXPECT_TRUE(expected.count("lo (1)"));
	std::set<std::string> names;
	for (SrvSnmpInterface* row : walkInterfaces())
		names.insert(row->name);
	EXPECT_EQ(names, expected);
}

TEST_F(AgentTest, TheLoopbackRateMovesWithTraffic)
{
	auto loopback = [&]() -> SrvSnmpInterface* {
		for (SrvSnmpInterface* row : walkInterfaces())
			if (row->ifIndex == 1)
				return row;
		return nullptr;
	};
	ASSERT_NE(loopback(), nullptr);
	// The agent reads the kernel's counters anew every few seconds: send
	// and read again until a reading shows the traffic.
	int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
	ASSERT_GE(fd, 0);
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_addr.s_addr = kLoopback;
	to.sin_port = htons(wardex::test::reservedPort());
	std::string payload(1000, 'x');
	bool moved = wardex::test::eventually(
		[&] {
			for (int i = 0; i < 200; ++i)
				::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
			SrvSnmpInterface* lo = loopback();
			return lo && lo->inOctetsRate > 0;
		},
		std::chrono::seconds(30), std::chrono::milliseconds(500));
	::close(fd);
	EXPECT_TRUE(moved);
}

TEST_F(AgentTest, MacMappingsOfTheAgentsAddressAndArpTables)
{
	std::set<std::tuple<uint32_t, std::string, uint32_t>> expected = agent.expectedMacMappings();

	maptest::RecordingUndo undo;
	zt::Allocator ids{kFirstSharedId, kLastSharedId};
	MapServices services{.sharedIds = &ids};
	ref<Devices> devices(new Devices);
	ref<MacMappings> mappings(new MacMappings);
	ref<SnmpIps> ips(new SnmpIps);
	ref<SnmpArps> arps(new SnmpArps);
	ref<SnmpDhcpLeases> leases(new SnmpDhcpLeases);
	for (AMsgMap* map : std::initializer_list<AMsgMap*>{devices.get(), mappings.get(), interfaces.get(), ips.get(),
			 arps.get(), leases.get()})
		map->setServices(services);
	ref<Device> device(new Device);
	device->name = "agent";
	device->addresses = {kLoopback};
	device->macLookup = 0;
	devices->add(device.get());
	MacMappingPoll poll(*mappings, *devices, *refresher, {interfaces.get(), ips.get(), arps.get(), leases.get()},
		[] { return 300u; });
	poll.start();
	ASSERT_TRUE(sender->deliverAll());
	std::set<std::tuple<uint32_t, std::string, uint32_t>> seen;
	for (BaseObject* o = mappings->next(nullptr); o; o = mappings->next(o)) {
		auto* m = static_cast<SrvMacMapping*>(o);
		EXPECT_EQ(m->sourceDeviceID, device->id);
		seen.emplace(ntohl(m->address), m->mac, m->sourceType);
	}
	EXPECT_EQ(seen, expected);
	mappings->stop();
}

}  // namespace
