// The server's SNMP side against a real snmpd through talmord's [34] on a
// broker of the test's own: the SNMP probe's verdicts, the interface table
// walk, interface rates on loopback and the MAC mappings of the agent's
// address and ARP tables, each checked against net-snmp's own tools on the
// same agent; and the rows of a table the test serves through the agent,
// changed between two walks.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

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
using snmptest::operator+;
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

class AgentTest : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_TRUE(agent.start(root(), agentLines()));
		ASSERT_NE(startProgram(TALMORD_BIN, {}, 34), nullptr);
		client = connectClient();
		ASSERT_NE(client, nullptr);
		sender = std::make_unique<snmptest::BusSnmpSender>(*client);
		refresher = std::make_unique<SnmpRefresher>(*sender, profiles);
		profiles.fixed->version = 1;
		profiles.fixed->port = agent.port;
		profiles.fixed->community = snmptest::TestAgent::kCommunity;
		snmptest::TestAgent::loadedMachineTiming(*profiles.fixed);
	}
	void TearDown() override
	{
		refresher.reset();
		sender.reset();
		client.reset();
		BusFixture::TearDown();
	}

	// Configuration lines of a test's own for the agent.
	virtual std::string agentLines() { return ""; }

	// The rows of table's map after a whole walk of the agent's table, in the map's order.
	template <class Row>
	std::vector<Row*> walkTable(SnmpTableMap<Row>& table)
	{
		ref<RefObject> waiting = refresher->request(
			table, 0, kLoopback, BADID, [](auto&) {}, {}, 0);
		EXPECT_TRUE(sender->deliverAll());
		std::vector<Row*> rows;
		for (BaseObject* o = table.next(nullptr); o; o = table.next(o))
			rows.push_back(static_cast<Row*>(o));
		return rows;
	}
	// The interface rows after a whole walk of the agent's ifTable.
	std::vector<SrvSnmpInterface*> walkInterfaces() { return walkTable(*interfaces); }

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

// The agent serves the maker's queue table from a file of the test's own
// ("OID type value" lines in the agent's order) through a program that it
// keeps running, so that rows can change, vanish and appear between two
// walks. A program started anew for every varbind (snmpd's plain pass) would
// take a fork and an exec for each of a row's eleven columns: on a machine
// whose every core is busy a request then outlasts all its tries.
class QueueTableTest : public AgentTest {
protected:
	std::string agentLines() override
	{
		std::string script = "/snmp/queues.py";
		root().writeFile(script,
			"#!/usr/bin/python3\n"
			"import sys\n"
			"def key(oid):\n"
			"    return [int(part) for part in oid.strip('.').split('.')]\n"
			"mode = None\n"
			"while line := sys.stdin.readline():\n"
			"    line = line.strip()\n"
			"    if line == 'PING':\n"
			"        print('PONG', flush=True)\n"
			"    elif line in ('get', 'getnext'):\n"
			"        mode = line\n"
			"    elif mode:\n"
			"        asked, answer = key(line), 'NONE'\n"
			"        with open('" +
				root()(kData) +
				"') as data:\n"
				"            for row in data:\n"
				"                oid, kind, value = row.split(' ', 2)\n"
				"                if key(oid) == asked if mode == 'get' else key(oid) > asked:\n"
				"                    answer = oid + '\\n' + kind + '\\n' + value.strip()\n"
				"                    break\n"
				"        print(answer, flush=True)\n"
				"        mode = None\n");
		::chmod(root()(script).c_str(), 0755);
		return "pass_persist " + dotted(kQueueTable) + " " + root()(script) + "\n";
	}

	struct Queue {
		uint32_t index;
		std::string name;  // empty: the agent has no such column in this row
		uint32_t iface;    // 0: the same
		uint32_t bytesIn;
		bool indexed = true;  // false: the agent's first column lacks this row
	};
	// The agent's table from now on: the index, name, interface and byte
	// count columns, column by column, each in row order.
	void serve(const std::vector<Queue>& queues)
	{
		std::string lines;
		auto column = [&](uint32_t number, const char* type, auto value) {
			for (const Queue& q : queues)
				if (std::string text = value(q); !text.empty())
					lines += dotted(kQueueTable + Oid{number, q.index}) + " " + type + " " + text + "\n";
		};
		column(1, "integer", [](const Queue& q) { return q.indexed ? std::to_string(q.index) : ""; });
		column(2, "string", [](const Queue& q) { return q.name; });
		column(7, "integer", [](const Queue& q) { return q.iface ? std::to_string(q.iface) : ""; });
		column(8, "counter", [](const Queue& q) { return std::to_string(q.bytesIn); });
		ASSERT_TRUE(root().writeFile(kData, lines));
	}

	std::vector<SnmpQueue*> walk() { return walkTable(*queues); }

	static std::string dotted(const Oid& oid)
	{
		std::string text;
		for (uint32_t part : oid)
			text += "." + std::to_string(part);
		return text;
	}

	static constexpr const char* kData = "/snmp/queues.txt";
	const Oid kQueueTable = {1, 3, 6, 1, 4, 1, kMakerEnterpriseNumber, 1, 1, 2, 1, 1};
	ref<SnmpQueues> queues{new SnmpQueues};
};

TEST_F(QueueTableTest, ASecondWalkChangesKnownRowsInPlaceRemovesVanishedOnesAndAddsNewOnes)
{
	serve({{1, "first", 3, 100}, {2, "second", 4, 200}, {5, "fifth", 0, 500}});
	std::vector<SnmpQueue*> rows = walk();
	ASSERT_EQ(rows.size(), 3u);
	std::vector<std::tuple<Oid, std::string, uint32_t, uint32_t>> seen;
	for (SnmpQueue* row : rows)
		seen.emplace_back(row->oid, row->name, row->iface, row->bytesIn);
	EXPECT_EQ(seen, (decltype(seen){{{1}, "first", 3, 100}, {{2}, "second", 4, 200}, {{5}, "fifth", 0, 500}}))
		<< "a column the agent lacks in a row stays unset; the columns after it are read";
	uint32_t firstId = rows[0]->id, fifthId = rows[2]->id;

	serve({{1, "first", 3, 150}, {5, "renamed", 6, 700}, {9, "ninth", 1, 900}});
	rows = walk();
	ASSERT_EQ(rows.size(), 3u);
	seen.clear();
	for (SnmpQueue* row : rows)
		seen.emplace_back(row->oid, row->name, row->iface, row->bytesIn);
	EXPECT_EQ(seen, (decltype(seen){{{1}, "first", 3, 150}, {{5}, "renamed", 6, 700}, {{9}, "ninth", 1, 900}}));
	EXPECT_EQ(rows[0]->id, firstId) << "a known row keeps its object";
	EXPECT_EQ(rows[1]->id, fifthId);
	EXPECT_NE(rows[2]->id, firstId);
	EXPECT_NE(rows[2]->id, fifthId);

	serve({});
	EXPECT_TRUE(walk().empty()) << "an empty table empties the map";
	queues->stop();
}

TEST_F(QueueTableTest, RowsAreThoseOfTheFirstColumnAndEachLacksOnlyWhatTheAgentLacks)
{
	// Row 2 has no name, the interface column ends before row 6, and row 3
	// is missing from the first column, so the walk of that column never
	// meets it; the name and interface columns do have row 3. In version 1
	// the agent answers a request that names an object it lacks with an
	// error for the whole request.
	const std::vector<Queue> table = {{1, "first", 3, 100}, {2, "", 4, 200}, {3, "third", 5, 300, false},
		{6, "sixth", 0, 600}};
	const std::vector<std::tuple<Oid, std::string, uint32_t, uint32_t>> expected = {{{1}, "first", 3, 100},
		{{2}, "", 4, 200}, {{6}, "sixth", 0, 600}};
	serve(table);
	for (uint32_t version : {1u, 0u}) {  // 2c, then 1
		profiles.fixed->version = version;
		// Rows of their own for each version: the values another walk
		// stored would hide a column this one failed to read.
		queues->stop();
		queues = ref<SnmpQueues>(new SnmpQueues);
		std::vector<std::tuple<Oid, std::string, uint32_t, uint32_t>> seen;
		for (SnmpQueue* row : walk())
			seen.emplace_back(row->oid, row->name, row->iface, row->bytesIn);
		EXPECT_EQ(seen, expected) << "version " << (version ? "2c" : "1");
	}
	queues->stop();
}

}  // namespace
