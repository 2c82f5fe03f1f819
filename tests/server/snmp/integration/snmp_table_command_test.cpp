// Command 30 of the Snmp Interfaces map on the running server, driven with
// ztc as a client would: the walk of a real snmpd's interface table through
// talmord, and no second walk within a minute.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "base/object/interface.h"
#include "base/schema/common.h"
#include "platform/courier/errors.h"
#include "platform/courier/handler.h"
#include "platform/courier/message_json.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/server/snmp/integration/test_agent.h"

namespace wardex::test {
namespace {

const std::string kInPackets = ".1.3.6.1.2.1.11.1.0";  // snmpInPkts: every packet the agent received

std::string field(uint32_t key, const std::string& typed)
{
	char text[16];
	std::snprintf(text, sizeof text, "\"0x%x\": ", key);
	return text + typed;
}

uint32_t profileKey(const char* name) { return typeInterface(TypeIndex::SnmpProfile)->findProperty(name)->key; }

class SnmpTableCommand : public MonitoringFixture {
protected:
	void SetUp() override
	{
		MonitoringFixture::SetUp();
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_TRUE(agent.start(root()));
		std::string profile = "{" + field(zt::OBJ_NAME, "{\"str\": \"test agent\"}") + ", " +
			field(profileKey("version"), "{\"u32\": 1}") + ", " +
			field(profileKey("port"), "{\"u32\": " + std::to_string(agent.port) + "}") + ", " +
			field(profileKey("community"), std::string("{\"str\": \"") + snmptest::TestAgent::kCommunity + "\"}") + "}";
		ZtcResult added = ztc({kSnmpProfiles, "--cmd", "0xfe0005", profile});
		ASSERT_EQ(added.status, 0) << added.out;
		profileId = added.reply.get<uint32_t>(zt::OBJ_ID);
	}

	ZtcResult refresh()
	{
		return ztc({kSnmpInterfaces, "--cmd", "30",
			"{" + field(0x1003fd, "{\"ip4\": \"127.0.0.1\"}") + ", " +
				field(0x10040d, "{\"u32\": " + std::to_string(profileId) + "}") + "}"});
	}

	std::set<std::string> rowNames()
	{
		std::set<std::string> names;
		ZtcResult r = ztc({kSnmpInterfaces, "--cmd", "0xfe0004", "{}"});
		for (const zt::message& item : r.reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
			names.insert(item.get<std::string>(zt::OBJ_NAME));
		return names;
	}

	// A get of sysName through talmord's SNMP client, the road of the
	// server's own requests. The server asked talmord for whatever it sent
	// before it answered the test, and talmord sends in the order asked: once
	// this get is answered, the agent has had the first packet of each.
	void getThroughTalmord()
	{
		zt::message m;
		m.insert(100, uint32_t(1));  // v2c
		m.insert(101, zt::Be32{htonl(INADDR_LOOPBACK)});
		m.insert(102, uint32_t(agent.port));
		zt::message sysName;
		sysName.insert_vector(1, std::vector<uint32_t>{1, 3, 6, 1, 2, 1, 1, 5, 0});
		m.insert_vector(104, std::vector<zt::message>{sysName});
		m.insert(5, std::string(snmptest::TestAgent::kCommunity));
		ZtcResult r = ztc({"34", "--cmd", "2", zt::toJson(m)});
		EXPECT_EQ(r.status, 0) << r.out << r.err;
	}

	// A device at the agent's address, read with its profile, whose MAC
	// mappings the poll looks up.
	ZtcResult addAgentDevice(const std::string& name)
	{
		const auto device = [](const char* property) {
			return typeInterface(TypeIndex::Device)->findProperty(property)->key;
		};
		std::string path = "103," + std::to_string(typeInterface(TypeIndex::Device)->number());
		return ztc({path, "--cmd", "0xfe0005",
			"{" + field(zt::OBJ_NAME, "{\"str\": \"" + name + "\"}") + ", " +
				field(device("addresses"), "{\"ip4[]\": [\"127.0.0.1\"]}") + ", " +
				field(device("snmpProfileID"), "{\"u32\": " + std::to_string(profileId) + "}") + ", " +
				field(device("macLookup"), "{\"u32\": 0}") + "}"});
	}

	uint64_t agentPackets()
	{
		std::vector<std::string> lines = agent.tool("snmpget", kInPackets);
		return lines.empty() ? 0 : std::stoull(snmptest::TestAgent::valueOf(lines[0]));
	}

	snmptest::TestAgent agent;
	uint32_t profileId = zt::BADID;
};

TEST_F(SnmpTableCommand, WalksTheInterfaceTableOnceAMinute)
{
	std::set<std::string> expected = agent.interfaceNames();
	ASSERT_TRUE(expected.count("lo (1)"));

	ZtcResult r = refresh();
	ASSERT_EQ(r.status, 0) << r.out;
	EXPECT_TRUE(zt::withoutSystemFields(r.reply).empty()) << "answered at once, empty";
	EXPECT_TRUE(eventually([&] { return rowNames() == expected; }, std::chrono::seconds(20)))
		<< testing::PrintToString(rowNames()) << wardex->report();

	uint64_t before = agentPackets();
	ASSERT_EQ(refresh().status, 0);
	rowNames();  // the server has handled the repeat by the time it answers this
	getThroughTalmord();
	EXPECT_EQ(agentPackets(), before + 2) << "only the get through talmord and the counting snmpget reached the agent";
}

TEST_F(SnmpTableCommand, TheMacPollMapsTheAgentsAddressAndArpTables)
{
	ZtcResult added = addAgentDevice("agent");
	ASSERT_EQ(added.status, 0) << added.out;

	auto expected = agent.expectedMacMappings();
	auto seen = [&] {
		std::set<std::tuple<uint32_t, std::string, uint32_t>> mappings;
		const ObjectInterface* type = typeInterface(TypeIndex::MacMapping);
		ZtcResult r = ztc({"103,62", "--cmd", "0xfe0004", "{}"});
		// The host's own MAC table (source 1, talmord's [20, 8]) also lists the
		// agent's neighbours; only what the poll read from the agent counts here.
		constexpr uint32_t kHostsOwnTable = 1;
		for (const zt::message& item : r.reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
			if (item.get<uint32_t>(type->findProperty("sourceType")->key) != kHostsOwnTable)
				mappings.emplace(ntohl(item.get<zt::Be32>(type->findProperty("address")->key).value),
					item.get<std::string>(type->findProperty("mac")->key),
					item.get<uint32_t>(type->findProperty("sourceType")->key));
		return mappings;
	};
	ASSERT_EQ(ztc({"103,62", "--cmd", "30", "{}"}).status, 0) << "a poll step at once";
	EXPECT_TRUE(eventually([&] { return seen() == expected; }, std::chrono::seconds(20)))
		<< seen().size() << " mappings, " << expected.size() << " expected";
}

// A MAC-mapping interval of weeks, whose milliseconds pass 32 bits, puts the
// poll's next step weeks away: once the step a client ran is over, the
// agent hears nothing more from the server. A label refreshed each second
// is the clock: the server's loop runs its timers in the order they are
// due, so a step due a second or so after the last has come by the time
// three rounds of the label have begun.
TEST_F(SnmpTableCommand, AMacPollIntervalOfWeeksAsksNothingAfterItsStep)
{
	// Less 2^32, its milliseconds would space the steps under a second apart.
	const uint32_t
		interval = typeInterface(TypeIndex::ServerConfiguration)->findProperty("macMappingRefreshInterval")->key;
	ZtcResult set = ztc({kConfig, "--cmd", "0xfe000e", "{" + field(interval, "{\"u32\": 4294968}") + "}"});
	ASSERT_EQ(set.status, 0) << set.out;
	for (const char* name : {"first", "second"}) {
		ZtcResult added = addAgentDevice(name);
		ASSERT_EQ(added.status, 0) << added.out;
	}
	ASSERT_NO_FATAL_FAILURE(refreshLabelsEachSecond());
	NetworkMap map;
	map.name = "clock";
	ASSERT_NE(drawClock(added(kNetMaps, map)), zt::BADID);
	ASSERT_EQ(ztc({"103,62", "--cmd", "30", "{}"}).status, 0) << "a poll step at once";
	// Over a second with nothing but the counting get itself: the step's
	// walks are over.
	auto quietSecond = [&] {
		const uint64_t before = agentPackets();
		std::this_thread::sleep_for(std::chrono::seconds(1));
		return agentPackets() == before + 1;
	};
	ASSERT_TRUE(eventually(quietSecond, std::chrono::seconds(20))) << "the step's walks never ended";
	const uint64_t before = agentPackets();
	waitLabelRounds(3);
	// The server asked talmord for what it sent before it answered the
	// rounds' count; talmord sends in the order asked.
	getThroughTalmord();
	EXPECT_EQ(agentPackets(), before + 2) << "only the get through talmord and the counting snmpget reached the agent";
}

// A refresh that names no device to walk, or names it with keys of the wrong
// kind, is refused with what it lacks, and nothing reaches the agent. (One
// without a profile walks with the configuration's: it is not refused.)
TEST_F(SnmpTableCommand, ARefreshWithoutItsKeysIsRefusedWithWhatItLacks)
{
	const std::string address = field(0x1003fd, "{\"ip4\": \"127.0.0.1\"}");
	const std::string profile = field(0x10040d, "{\"u32\": " + std::to_string(profileId) + "}");
	const std::string missingAddress = "the device's address (0x1003fd, an IPv4 address)";
	const std::string missingProfile = "the SNMP profile (0x10040d, a u32)";
	const struct {
		const char* what;
		std::string request;
		std::string text;
	} cases[] = {
		{"no keys", "{}", "refresh needs " + missingAddress},
		{"no address and the profile as a text", "{" + field(0x10040d, "{\"str\": \"1\"}") + "}",
			"refresh needs " + missingAddress + " and " + missingProfile},
		{"no address", "{" + profile + "}", "refresh needs " + missingAddress},
		{"the address as a text", "{" + field(0x1003fd, "{\"str\": \"127.0.0.1\"}") + ", " + profile + "}",
			"refresh needs " + missingAddress},
		{"the profile as a text", "{" + address + ", " + field(0x10040d, "{\"str\": \"1\"}") + "}",
			"refresh needs " + missingProfile},
		{"the agent as a text", "{" + address + ", " + profile + ", " + field(0x1003fc, "{\"str\": \"1\"}") + "}",
			"refresh needs the agent (0x1003fc, a u32)"},
	};
	uint64_t before = agentPackets();
	for (const auto& c : cases) {
		ZtcResult r = ztc({kSnmpInterfaces, "--cmd", "30", c.request});
		EXPECT_EQ(r.status, 1) << c.what << ": " << r.out;
		EXPECT_EQ(r.reply.get<uint32_t>(zt::SYS_ERROR), zt::ERR_BAD_ARGUMENT) << c.what;
		EXPECT_EQ(r.reply.get<std::string>(zt::SYS_ERROR_TEXT), c.text) << c.what;
	}
	getThroughTalmord();
	EXPECT_EQ(agentPackets(), before + 2) << "only the get through talmord and the counting snmpget reached the agent";
	EXPECT_TRUE(rowNames().empty());
}

TEST_F(SnmpTableCommand, TheStandardModulesLoadAtEnable)
{
	if (::access("/usr/local/share/wardex/mibs/IF-MIB.txt", R_OK) != 0)
		GTEST_SKIP() << "the standard MIB texts are not installed (scripts/setup.sh)";
	auto modules = [&] {
		std::set<std::string> names;
		ZtcResult r = ztc({"103,54", "--cmd", "0xfe0004", "{}"});
		for (const zt::message& item : r.reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
			names.insert(item.get<std::string>(zt::OBJ_NAME));
		return names;
	};
	EXPECT_TRUE(eventually([&] {
		std::set<std::string> names = modules();
		return names.count("IF-MIB") && names.count("SNMPv2-MIB") && names.count("SNMPv2-SMI");
	})) << testing::PrintToString(modules());
}

}  // namespace
}  // namespace wardex::test
