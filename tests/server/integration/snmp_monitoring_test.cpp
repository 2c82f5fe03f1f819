// The server's SNMP reads as a client sees them, through ztc against
// courierd, talmord, probeagent, wardex and a real snmpd on loopback: oid()
// and its kin in a user function, a device tooltip and map labels (beside
// an object a version-1 agent lacks too), and SNMP probes whose services go
// up or down with the agent's answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "server/monitor/device_work.h"
#include "server/monitor/probe_kinds.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/server/snmp/integration/test_agent.h"
#include "tests/support/log_files.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProfileName = "test agent";
const std::string kInPackets = ".1.3.6.1.2.1.11.1.0";  // snmpInPkts: every packet the agent received
const std::vector<uint32_t> kSysName = {1, 3, 6, 1, 2, 1, 1, 5, 0};
constexpr uint32_t kOctetString = 4, kInteger = 2, kEquals = 1;

class SnmpMonitoring : public MonitoringFixture {
protected:
	void SetUp() override
	{
		MonitoringFixture::SetUp();
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_TRUE(agent.start(root()));
		device = agentDevice("agent", kProfileName, 1, profileId);
		ASSERT_NE(device, BADID);
	}

	// A device at 127.0.0.1 read through a new profile of the agent's port
	// and community, of SNMP version (0: v1, 1: v2c); its id, and the
	// profile's in profile.
	uint32_t agentDevice(const std::string& name, const std::string& profileName, uint32_t version, uint32_t& profile)
	{
		SnmpProfile p;
		p.name = profileName;
		p.version = version;
		p.port = agent.port;
		p.community = snmptest::TestAgent::kCommunity;
		profile = added(kSnmpProfiles, p);
		Device d;
		d.name = name;
		d.addresses = {inet_addr("127.0.0.1")};
		d.snmpProfileID = profile;
		return added(kDevices, d);
	}

	// The device tooltip of device with template text, once its expressions
	// have their answers.
	std::string tooltip(uint32_t deviceId, const std::string& text)
	{
		EXPECT_EQ(ztc({kConfig, "--cmd", "0xfe000e", "{" + strField(0x100fce, text) + "}"}).status, 0);
		return shownTooltip(deviceId);
	}
	// The tooltip of a new element of the device, with the template in force.
	std::string shownTooltip(uint32_t deviceId)
	{
		if (netMap == BADID)
			netMap = ztc({kNetMaps, "--cmd", kAddCommand, "{" + strField(0xfe0010, "m") + "}"})
						 .reply.get<uint32_t>(zt::OBJ_ID);
		ZtcResult element = ztc({kElements, "--cmd", kAddCommand,
			"{" + u32Field(0x105dc0, netMap) + ", " + u32Field(0x105dc2, 0) + ", " + u32Field(0x105dc3, 0) + ", " +
				u32Field(0x105dc4, deviceId) + "}"});
		EXPECT_EQ(element.status, 0) << element.out;
		ZtcResult shown = ztc(
			{kElements, "--cmd", "20", "{" + u32Field(0xfe0001, element.reply.get<uint32_t>(zt::OBJ_ID)) + "}"});
		EXPECT_EQ(shown.status, 0) << shown.out;
		return shown.reply.get<std::string>(zt::OBJ_NAME);
	}
	// The value of a one-line snmpget -On, "" for none.
	std::string agentValue(const std::string& oid)
	{
		std::vector<std::string> lines = agent.tool("snmpget", oid);
		return lines.empty() ? "" : snmptest::TestAgent::valueOf(lines[0]);
	}
	static bool mibsInstalled() { return ::access("/usr/local/share/wardex/mibs/SNMPv2-MIB.txt", R_OK) == 0; }

	snmptest::TestAgent agent;
	uint32_t profileId = BADID;
	uint32_t device = BADID;
	uint32_t netMap = BADID;
};

TEST_F(SnmpMonitoring, OidTextsByNumberAndByNameInAUserFunction)
{
	if (!mibsInstalled())
		GTEST_SKIP() << "the standard MIB texts are not installed (scripts/setup.sh)";
	const std::string
		code = R"(concatenate(oid("iso.3.6.1.2.1.1.5.0"), "|", oid("1.3.6.1.2.1.system.sysName.0"), "|", oid("1..3")))";
	ZtcResult function = ztc({kFunctions, "--cmd", kAddCommand,
		"{" + strField(0xfe0010, "sysnames") + ", " + strField(0x10cb21, code) + "}"});
	ASSERT_EQ(function.status, 0) << function.out;
	std::string name = snmptest::TestAgent::kSysName;
	// The names come with the standard modules, a moment after the start.
	EXPECT_TRUE(
		eventually([&] { return tooltip(device, "[sysnames()]") == name + "|" + name + "|invalid oid"; }, 20s, 1s))
		<< tooltip(device, "[sysnames()]");
	EXPECT_EQ(tooltip(device, "[snmp_name()]"), "System Name: " + name + "\r\n");
	// Every module the load looks for is one setup installs: it misses none.
	EXPECT_EQ(occurrences(wardex->log(), "no standard module"), 0u) << wardex->log();
}

TEST_F(SnmpMonitoring, RawValuesAreTheAgentsNumbers)
{
	std::string expected = agentValue(".1.3.6.1.2.1.1.2.0");
	ASSERT_FALSE(expected.empty());
	EXPECT_EQ("." + tooltip(device, R"([oid_raw("1.3.6.1.2.1.1.2.0")])"), expected);
	std::string uptime = tooltip(device, R"([oid_raw("1.3.6.1.2.1.1.3.0")])");
	EXPECT_NE(uptime.find(':'), std::string::npos) << "TimeTicks as a time: " << uptime;
}

TEST_F(SnmpMonitoring, TheDefaultTooltipShowsTheUptimeOnlyOfADeviceThatAnswers)
{
	if (!mibsInstalled())
		GTEST_SKIP() << "the standard MIB texts are not installed (scripts/setup.sh)";
	Device quiet;
	quiet.name = "no snmp";
	const uint32_t withoutSnmp = added(kDevices, quiet);
	// The fresh server's own device tooltip.
	const std::string answering = shownTooltip(device), silent = shownTooltip(withoutSnmp);
	const size_t line = answering.find("Uptime: ");
	ASSERT_NE(line, std::string::npos) << answering;
	const std::string uptime = answering.substr(line + 8, answering.find("\r\n", line) - line - 8);
	EXPECT_NE(uptime.find(':'), std::string::npos) << "TimeTicks as a time: " << uptime;
	EXPECT_NE(answering.find("System Name: " + std::string(snmptest::TestAgent::kSysName)), std::string::npos)
		<< answering;
	EXPECT_EQ(silent.find("Uptime"), std::string::npos) << silent;
	EXPECT_NE(silent.find("Device no snmp"), std::string::npos) << silent;
}

TEST_F(SnmpMonitoring, AFunctionProbeWaitingForTheAgentReportsItsAnswer)
{
	const std::string sysName = R"(oid("1.3.6.1.2.1.1.5.0"))";
	const struct {
		const char* name;
		std::string error, value;
		std::string problem;
		uint64_t reported;
	} cases[] = {
		{"the name as the problem", sysName, "2 + 2", snmptest::TestAgent::kSysName, 0},
		{"the name's length as the value", "if(string_size(" + sysName + ") > 0, \"\", \"no name\")",
			"string_size(" + sysName + ")", "", std::string(snmptest::TestAgent::kSysName).size()},
	};
	std::vector<uint32_t> services;
	for (const auto& c : cases) {
		Probe p;
		p.name = c.name;
		p.typeID = PROBE_FUNCTION;
		p.functionAvailable = "1";
		p.functionError = c.error;
		p.functionValue = c.value;
		services.push_back(addService(device, added(kProbes, p), 1));
	}
	for (size_t i = 0; i < services.size(); i++) {
		zt::message s = judged(services[i]);
		EXPECT_EQ(problem(s), cases[i].problem) << cases[i].name;
		EXPECT_EQ(s.get<uint64_t>(key(TypeIndex::Service, "value")), cases[i].reported) << cases[i].name;
	}
}

TEST_F(SnmpMonitoring, TwoIdenticalReadsInOneEvaluationSendOneGet)
{
	// A device without an address, so nothing else of the server asks the
	// agent; the calls name the agent and the profile themselves.
	Device quiet;
	quiet.name = "quiet";
	uint32_t quietId = added(kDevices, quiet);
	const std::string read = std::string(R"(oid("1.3.6.1.2.1.1.5.0", 5, 300, "127.0.0.1", ")") + kProfileName + "\")";
	uint64_t before = std::stoull(agentValue(kInPackets));
	EXPECT_EQ(tooltip(quietId, "[" + read + "]-[" + read + "]"),
		std::string(snmptest::TestAgent::kSysName) + "-" + snmptest::TestAgent::kSysName);
	EXPECT_EQ(std::stoull(agentValue(kInPackets)), before + 2) << "one get, and the counting snmpget itself";
}

TEST_F(SnmpMonitoring, SnmpProbesJudgeTheAgentsAnswer)
{
	struct {
		const char* name;
		uint32_t type;
		std::string expected;
		std::string problem;
	} cases[] = {
		{"sysName is", kOctetString, snmptest::TestAgent::kSysName, ""},
		{"sysName as a number", kInteger, snmptest::TestAgent::kSysName, "type mismatch (integer != octet string)"},
		{"sysName is other", kOctetString, "other",
			std::string("statement ") + snmptest::TestAgent::kSysName + " == other not true"},
	};
	std::vector<uint32_t> services;
	for (const auto& c : cases) {
		Probe p;
		p.name = c.name;
		p.typeID = PROBE_SNMP;
		p.snmpOid = kSysName;
		p.snmpOidType = c.type;
		p.snmpCompareMethod = kEquals;
		p.snmpValueString = c.expected;
		services.push_back(addService(device, added(kProbes, p), 1));
	}
	for (size_t i = 0; i < services.size(); i++) {
		zt::message s = judged(services[i]);
		EXPECT_EQ(problem(s), cases[i].problem) << cases[i].name;
		EXPECT_EQ(serviceStatus(s) == SERVICE_UP, cases[i].problem.empty()) << cases[i].name;
	}
}

// A device drawn on two maps whose labels show the same text: both labels
// share one evaluation of it. The map whose labels refresh every second is
// the one that works it out again as each kept answer runs out; the labels
// of the other map, every three seconds, follow to the agent's new value
// too.
TEST_F(SnmpMonitoring, LabelsOfADeviceOnTwoMapsBothFollowItsValue)
{
	ASSERT_TRUE(agent.setContact("first"));
	// The answer kept 5 s, the default: the labels take it a few rounds over.
	const std::string text = std::string("contact [oid(\"") + snmptest::TestAgent::kSysContact + "\")]";
	const struct {
		const char* map;
		uint32_t refreshSeconds;
	} maps[] = {{"ground floor", 1}, {"first floor", 3}};
	std::vector<uint32_t> elements;
	for (const auto& drawn : maps) {
		NetworkMap m;
		m.name = drawn.map;
		m.useDeviceLabel = true;
		m.deviceLabel = text;
		m.labelRefreshInterval = drawn.refreshSeconds;
		elements.push_back(drawDevice(device, added(kNetMaps, m)));
		std::string shown;
		EXPECT_TRUE(eventually([&] { return (shown = elementLabel(elements.back())) == "contact first"; }, 20s, 200ms))
			<< drawn.map << ": " << shown;
	}
	ASSERT_TRUE(agent.setContact("second"));
	for (size_t i = 0; i < elements.size(); i++) {
		std::string shown;
		EXPECT_TRUE(eventually([&] { return (shown = elementLabel(elements[i])) == "contact second"; }, 30s, 200ms))
			<< maps[i].map << " still shows " << shown;
	}
}

// A version-1 agent answers a read of an object it lacks with an error
// rather than a time-out: the device is there. A label that shows such an
// object beside one the agent has follows the agent's value as it changes.
TEST_F(SnmpMonitoring, ALabelFollowsAValueBesideOneTheVersionOneAgentLacks)
{
	uint32_t versionOne = BADID;
	const uint32_t olderAgent = agentDevice("older agent", "version 1", 0, versionOne);
	ASSERT_TRUE(agent.setContact("first"));
	const std::string lacked = ".1.3.6.1.2.1.1.99.0";
	ASSERT_EQ(agentValue(lacked), "") << "the agent has it";
	NetworkMap m;
	m.name = "older agents";
	m.useDeviceLabel = true;
	// The contact kept a second, so that each round reads it again.
	m.deviceLabel = std::string("[oid(\"") + snmptest::TestAgent::kSysContact + "\", 1)]/[oid(\"" + lacked + "\")]";
	m.labelRefreshInterval = 1;
	const uint32_t element = drawDevice(olderAgent, added(kNetMaps, m));
	std::string shown;
	EXPECT_TRUE(eventually([&] { return (shown = elementLabel(element)) == "first/"; }, 20s, 200ms)) << shown;
	ASSERT_TRUE(agent.setContact("second"));
	EXPECT_TRUE(eventually([&] { return (shown = elementLabel(element)) == "second/"; }, 30s, 200ms))
		<< "still shows " << shown;
}

}  // namespace
}  // namespace wardex::test
