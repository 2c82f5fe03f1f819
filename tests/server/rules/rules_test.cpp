// The rules of the server's Tools, Probes, Device Types and Server
// Configurations maps, driven as clients drive them: the refusals and their
// texts, what a removal takes with it, and the configuration's creation.
#include <gtest/gtest.h>

#include "base/schema/snmp_types.h"
#include "common/maps/mac_mappings.h"
#include "platform/courier/lstream.h"
#include "server/rules/probe_rules.h"
#include "server/rules/snmp_mac_mappings.h"
#include "server/rules/tool_rules.h"
#include "tests/server/rules/rules_fixture.h"

namespace rulestest {
namespace {

using zt::message;

class RulesRefusalTest : public RulesTest {
protected:
	void SetUp() override { start(); }

	uint32_t probeId(const char* name) { return named<Probe>(kProbes, name)->id; }
	// A logic probe over the given probes, added by a client.
	uint32_t addLogicProbe(const char* name, std::vector<uint32_t> over)
	{
		message m;
		m.insert(zt::OBJ_NAME, std::string(name));
		m.insert(key(TypeIndex::Probe, "typeID"), 7u);
		m.insert_vector(key(TypeIndex::Probe, "logicProbeIDs"), over);
		message reply = call(kProbes, zt::CMD_ADDOBJ, m);
		// EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
		// in a function that returns an id.
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		return reply.get<uint32_t>(zt::OBJ_ID);
	}
};

TEST_F(RulesRefusalTest, RefusalsAndTheirTexts)
{
	// A chain: b lists a, and a lists ping. Making a list b would therefore close the loop a, b,
	// a, which the cases below try.
	uint32_t a = addLogicProbe("a", {probeId("ping")});
	uint32_t b = addLogicProbe("b", {a});
	uint32_t configId = config()->id;

	struct Case {
		const char* what;
		uint32_t map;
		uint32_t command;
		// A function, so the message is built only when its case runs.
		std::function<message()> fields;
		bool refused;
		const char* text;  // of a refusal
	};
	auto tool = [](bool builtin, uint32_t type) {
		// Captures by copy, because the returned function runs after the parameters of the outer
		// one are gone.
		return [=] {
			message m;
			m.insert(zt::OBJ_NAME, std::string("panelo"));
			m.insert(key(TypeIndex::Tool, "builtin"), builtin);
			m.insert(key(TypeIndex::Tool, "type"), type);
			return m;
		};
	};
	auto probe = [](uint32_t id, const char* name, std::vector<uint32_t> over) {
		return [=] {
			message m;
			// BADID means an add request, which goes out without an id; a set request needs the id
			// of the probe it changes.
			if (id != BADID)
				m.insert(zt::OBJ_ID, id);
			m.insert(zt::OBJ_NAME, std::string(name));
			m.insert(key(TypeIndex::Probe, "typeID"), 7u);
			m.insert_vector(key(TypeIndex::Probe, "logicProbeIDs"), over);
			return m;
		};
	};
	auto interval = [=](uint32_t seconds) {
		return [=] {
			message m;
			m.insert(zt::OBJ_ID, configId);
			m.insert(key(TypeIndex::ServerConfiguration, "probeInterval"), seconds);
			return m;
		};
	};
	// The cases run in order on one server and keep what earlier ones changed. Both accepted tools
	// are named panelo, so the Tools map takes a second object of the same name, where the Probes
	// map refuses one. An empty text on a refused case means that the error reply must carry no
	// text.
	const Case cases[] = {
		{"built-in panelo tool", kTools, zt::CMD_ADDOBJ, tool(true, kPaneloTool), true, ""},
		{"panelo tool of a user", kTools, zt::CMD_ADDOBJ, tool(false, kPaneloTool), false, ""},
		{"built-in ping tool", kTools, zt::CMD_ADDOBJ, tool(true, 0), false, ""},
		{"probe of a taken name", kProbes, zt::CMD_ADDOBJ, probe(BADID, "ping", {}), true,
			"already have object with such name"},
		{"rename onto a taken name", kProbes, zt::CMD_SETOBJ, probe(a, "http", {}), true,
			"already have object with such name"},
		{"logic probe listing itself", kProbes, zt::CMD_SETOBJ, probe(a, "a", {a}), true, "probe loops not allowed"},
		{"logic probe listing one that lists it", kProbes, zt::CMD_SETOBJ, probe(a, "a", {b}), true,
			"probe loops not allowed"},
		{"logic probe over plain probes", kProbes, zt::CMD_SETOBJ, probe(b, "b", {a, probeId("ping")}), false, ""},
		{"probe interval 0", kServerConfigurationType, zt::CMD_SETOBJ, interval(0), true,
			"probe interval must be at least 1 second"},
		{"probe interval 60", kServerConfigurationType, zt::CMD_SETOBJ, interval(60), false, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		message fields = c.fields();
		message reply = call(c.map, c.command, fields);
		EXPECT_EQ(zt::isError(reply), c.refused) << zt::getErrorText(reply);
		if (c.refused) {
			EXPECT_EQ(zt::getErrorText(reply), c.text);
		}
	}
	// Refused changes left the old values.
	EXPECT_EQ(named<Probe>(kProbes, "a")->logicProbeIDs, std::vector<uint32_t>{probeId("ping")});
	EXPECT_EQ(named<Probe>(kProbes, "panelo"), nullptr);
	EXPECT_EQ(config()->probeInterval, 60u);
}

// The loop check follows lists of probes, so a loop already in the store could keep it walking
// forever. The test needs such a loop, which client requests would refuse to make.
TEST_F(RulesRefusalTest, LoopAmongStoredProbesDoesNotHangTheCheck)
{
	// Two stored logic probes listing each other (an older store's damage).
	ref<Probe> x(new Probe), y(new Probe);
	x->name = "x";
	y->name = "y";
	x->typeID = y->typeID = 7;
	map(kProbes)->add(x.get());
	map(kProbes)->add(y.get());
	// The lists are set after both adds, since each needs the id the other got from the map.
	// Writing the fields directly also passes by the check for loops.
	x->logicProbeIDs = {y->id};
	y->logicProbeIDs = {x->id};
	// The new probe leads into the loop of x and y but is not part of it, so the check has to end
	// and accept it.
	addLogicProbe("over x", {x->id});
	auto* probes = static_cast<SrvProbes*>(map(kProbes));
	EXPECT_TRUE(probes->hasLoop(x.get(), x->id));
	// False although x already sits in a loop through y: the answer is about the probe id passed
	// in, here ping, and not about the list x holds now.
	EXPECT_FALSE(probes->hasLoop(x.get(), probeId("ping")));
}

TEST_F(RulesRefusalTest, RemovingAProbeRemovesItsServicesOnEveryDevice)
{
	uint32_t http = probeId("http"), ping = probeId("ping");
	AMsgMap* services = map(kServices);
	// Adds to the map directly and returns the new id. The device ids need no device behind them
	// here.
	auto addService = [&](uint32_t device, uint32_t probe) {
		ref<Service> s(new Service);
		s->deviceID = device;
		s->probeID = probe;
		return services->add(s.get());
	};
	// The third service shares device 20001 with the first but has another probe, so its survival
	// shows that the removal goes by probe and not by device.
	uint32_t web1 = addService(20001, http), web2 = addService(20002, http), alive = addService(20001, ping);

	message remove;
	remove.insert(zt::OBJ_ID, http);
	ASSERT_FALSE(zt::isError(call(kProbes, zt::CMD_REMOVEOBJ, remove)));
	EXPECT_EQ(services->find(web1), nullptr);
	EXPECT_EQ(services->find(web2), nullptr);
	EXPECT_FALSE(rows.has(web1));
	EXPECT_NE(services->find(alive), nullptr);
	EXPECT_EQ(map(kProbes)->find(http), nullptr);
}

TEST_F(RulesRefusalTest, RemovingADeviceTypeRemovesItsTools)
{
	uint32_t type = named<DeviceType>(kDeviceTypes, "Router")->id;
	ref<Tool> bound(new Tool), other(new Tool);
	bound->name = "router console";
	// A tool's deviceID can hold the id of a device type as well as that of a device; this is the
	// link the removal follows.
	bound->deviceID = type;
	other->name = "elsewhere";
	other->deviceID = 20001;
	map(kTools)->add(bound.get());
	map(kTools)->add(other.get());

	message remove;
	remove.insert(zt::OBJ_ID, type);
	ASSERT_FALSE(zt::isError(call(kDeviceTypes, zt::CMD_REMOVEOBJ, remove)));
	EXPECT_EQ(named<DeviceType>(kDeviceTypes, "Router"), nullptr);
	EXPECT_EQ(named<Tool>(kTools, "router console"), nullptr);
	EXPECT_NE(named<Tool>(kTools, "elsewhere"), nullptr);
}

// Has no SetUp that starts the server: the hooks are handed to the configurations map while the
// maps are built, so a test must set them before it calls start().
class ConfigurationTest : public RulesTest {};

TEST_F(ConfigurationTest, MadeWithoutAnAnswerOfTheSystemServiceAndTheFailureLogged)
{
	zt::LogCapture log;
	start();  // the recording looper has no bus: the request fails at once
	ASSERT_NE(config(), nullptr);
	EXPECT_TRUE(config()->firstConnection);
	EXPECT_EQ(config()->uniqueID.size(), 20u);
	bool logged = false;
	for (const std::string& line : log.lines())
		logged |= line.rfind("err: ", 0) == 0 && line.size() > 5;
	EXPECT_TRUE(logged) << ::testing::PrintToString(log.lines());
	EXPECT_TRUE(rows.has(config()->id)) << "stored like any object";
}

TEST_F(ConfigurationTest, SystemServiceAskedOnceAtFirstStartOnly)
{
	std::vector<message> asked;
	// An empty message counts as an answer without error, so nothing is logged as a failure below.
	hooks.systemQuery = [&](const message& request, uint32_t timeoutMs) {
		asked.push_back(request);
		EXPECT_EQ(timeoutMs, 6000u);
		return message{};
	};
	zt::LogCapture log;
	start();
	ASSERT_EQ(asked.size(), 1u);
	EXPECT_EQ(asked[0].get<std::vector<uint32_t>>(zt::SYS_TO), (std::vector<uint32_t>{24, 2}));
	EXPECT_EQ(asked[0].get<uint32_t>(zt::SYS_COMMAND), 0xfe000du);
	EXPECT_FALSE(log.contains("err: "));
	ASSERT_NE(config(), nullptr);

	// Replaced before restart(), which builds new maps and hands them this query. A second
	// question would be recorded and make the count 2. None comes, because the configuration is
	// loaded from its stored row.
	hooks.systemQuery = [&](const message& request, uint32_t) {
		asked.push_back(request);
		return zt::failedMsg("should not be asked");
	};
	restart();
	EXPECT_EQ(asked.size(), 1u);
	EXPECT_EQ(names(kServerConfigurationType).size(), 1u);
}

TEST_F(ConfigurationTest, SetTellsTheFollowers)
{
	std::vector<std::string> told;
	// Filled by position: the first function receives the configuration, the second a flag that
	// tells whether a probe setting changed.
	hooks.followers = {
		[&](const ServerConfiguration& c) { told.push_back("syslog " + std::to_string(c.syslogPort)); },
		[&](bool probeSettings) { told.push_back(probeSettings ? "maps+devices" : "maps"); },
	};
	start();
	told.clear();
	struct Case {
		const char* field;
		uint32_t value;
		std::vector<std::string> told;
	};
	// The server is kept between cases, so the port 5514 set by the first is still reported by the
	// next two. Both followers are told on each accepted set, in this order, whichever field
	// changed; the refused interval 0 tells neither.
	const Case cases[] = {
		{"syslogPort", 5514, {"syslog 5514", "maps"}},
		{"probeTimeout", 3, {"syslog 5514", "maps+devices"}},
		{"mapUpColor", 0x00ff00, {"syslog 5514", "maps"}},
		{"probeInterval", 0, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.field);
		told.clear();
		message m;
		m.insert(zt::OBJ_ID, config()->id);
		m.insert(key(TypeIndex::ServerConfiguration, c.field), c.value);
		call(kServerConfigurationType, zt::CMD_SETOBJ, m);
		EXPECT_EQ(told, c.told);
	}
}

TEST_F(ConfigurationTest, ReadsCarryTheServersClock)
{
	start();
	clock.advance(1234);
	message get;
	get.insert(zt::OBJ_ID, config()->id);
	message reply = call(kServerConfigurationType, zt::CMD_GETOBJ, get);
	ASSERT_FALSE(zt::isError(reply));
	// Read after the reply, so the comparison relies on the clock standing still in between. The
	// time is split into seconds and the rest: 1701234 ms would read as 1701 and 234.
	int64_t wall = zt::clock().wallMs();
	EXPECT_EQ(reply.get<uint32_t>(key(TypeIndex::ServerConfiguration, "currentSeconds")), uint32_t(wall / 1000));
	EXPECT_EQ(reply.get<uint32_t>(key(TypeIndex::ServerConfiguration, "currentMSeconds")), uint32_t(wall % 1000));
}

}  // namespace
}  // namespace rulestest

namespace rulestest {
namespace {

class SnmpAddressesTest : public RulesTest {};

constexpr uint32_t kDevice = 20001, kAgent = 0, kAsked = 0x0100007f;

// The length 5 keeps the zero bytes, at the first of which the literal would otherwise end. mac(1)
// is the six bytes 02 00 00 00 00 01.
std::string mac(char last) { return std::string("\x02\x00\x00\x00\x00", 5) + last; }

TEST_F(SnmpAddressesTest, WalkStopsAtTheFirstInterfaceWithoutAMac)
{
	start();
	AMsgMap* interfaces = map(27);
	auto addInterface = [&](uint32_t ifIndex, const std::string& mac, uint32_t addr = kAsked) {
		ref<SnmpInterface> iface(new SnmpInterface);
		iface->agentID = kAgent;
		iface->addr = addr;
		iface->ifIndex = ifIndex;
		iface->physAddress = mac;
		interfaces->add(iface.get());
	};
	addInterface(1, mac(1));
	addInterface(2, "");  // loopback
	addInterface(3, mac(3));
	addInterface(4, mac(4), 0x0200007f);  // another device's table
	std::vector<ref<SnmpIp>> rows;
	// Row 1 finds interface 1 and its MAC, row 2 finds interface 2 without one and ends the walk.
	// Row 3 is not reached, although interface 3 has a MAC.
	for (auto [address, ifIndex] : {std::pair{0x0a000001u, 1u}, {0x0a000002u, 2u}, {0x0a000003u, 3u}}) {
		ref<SnmpIp> row(new SnmpIp);
		row->agentID = kAgent;
		row->addr = kAsked;
		row->address = address;
		row->ifIndex = ifIndex;
		rows.push_back(row);
	}
	// Plain pointers into the objects that rows keeps alive, so rows must outlive the table.
	std::vector<const SnmpIp*> table;
	for (auto& row : rows)
		table.push_back(row.get());

	MacMappings* mappings = catalogue->macMappings();
	mapSnmpAddresses(table, *interfaces, *mappings, kDevice);
	ASSERT_EQ(mappings->byAddress(0x0a000001).size(), 1u);
	EXPECT_EQ(mappings->byAddress(0x0a000001)[0]->sourceType, uint32_t(MAC_SOURCE_SNMP_IP));
	EXPECT_TRUE(mappings->byAddress(0x0a000002).empty());
	EXPECT_TRUE(mappings->byAddress(0x0a000003).empty()) << "after the loopback: no mapping this time";

	// A row naming an interface of another device's table stops the walk too.
	rows[0]->ifIndex = 4;
	mapSnmpAddresses(table, *interfaces, *mappings, kDevice);
	// Still 1: the walk stopped at its first row and added nothing, and the mapping from the first
	// walk was not taken away.
	EXPECT_EQ(mappings->size(), 1u);
}

}  // namespace
}  // namespace rulestest
