// The built-in objects of a fresh store: names, counts and order per map,
// the values they carry, and a restart that changes nothing but bringing
// back the tools and probes a user removed.
#include <gtest/gtest.h>

#include "common/maps/snmp_table_map.h"
#include "platform/courier/lstream.h"
#include "server/files/filetool.h"
#include "server/rules/probe_defaults.h"
#include "server/rules/tool_rules.h"
#include "tests/server/rules/rules_fixture.h"
#include "tests/support/test_root.h"

namespace rulestest {
namespace {

using zt::message;
using Names = std::vector<std::string>;

// Order is part of the expectation: the list is compared as a whole vector with the names read
// from the probe map, so a swapped pair fails just as a missing name does.
const Names kProbeNames = {"ping", "rnd 50:50", "tcp echo", "ftp", "ssh", "telnet", "smtp", "time", "gopher", "http",
	"pop3", "nntp", "imap4", "printer", "talmor management", "dns", "brenvik", "windows", "hp jetdirect", "switch",
	"router", "radius", "netbios", "cpu", "memory", "virtual memory", "disk"};

// Besides the ordered comparison on a fresh store, this list drives a per-tool loop that looks
// tools up by name, and it is the expected result after a stored scan tool has been dropped.
const Names kToolNames = {"Ping", "Traceroute", "Snmpwalk", "Terminal", "Remote Connection", "Torch", "Bandwidth Test",
	"Spectral Scan", "Telnet", "Web", "Ftp", "Wardex"};

// "Bridge" sits at index 1, and the test that renames it to "My Bridge" checks that very index
// after a restart. Moving entries here means changing that test too.
const Names kDeviceTypeNames = {"Brenvik Device", "Bridge", "Router", "Switch", "Talmor", "Windows Computer",
	"HP Jet Direct", "FTP Server", "Mail Server", "Web Server", "DNS Server", "POP3 Server", "IMAP4 Server",
	"News Server", "Time Server", "Printer", "Some Device"};

// Adds nothing to the fixture but a suite name. The tests share one pattern: start() on an empty
// store, change something, then restart() over the same rows and look again.
class DefaultsTest : public RulesTest {};

TEST_F(DefaultsTest, FreshStoreGetsEachMapsDefaultsInOrder)
{
	start();
	struct Case {
		uint32_t map;
		Names names;
	};
	// A case of {""} expects one object with an empty name, which is not the same as an empty map.
	// The syslog rule and the server configuration are such nameless objects.
	const Case cases[] = {
		{kProbes, kProbeNames},
		{kTools, kToolNames},
		{kDeviceTypes, kDeviceTypeNames},
		{kLinkTypes,
			{"10g ethernet", "gigabit ethernet", "fast ethernet", "ethernet", "vlan", "point to point", "wireless",
				"some link"}},
		{kSnmpProfiles, {"v1-public", "v2-public", "no-snmp"}},
		{kNotifications, {"popup", "flash", "beep", "log to events", "log to syslog"}},
		{kSyslogRules, {""}},
		{kNetMaps, {"Local"}},
		{kNotes,
			{"This service is useful only for Brenvik device identification",
				"This service is useful only for Windows computer identification",
				"This service is useful only for HP Jet Direct printer server indentification",
				"This service is useful only for Switch identification",
				"This service is useful only for Router identification"}},
		{kServerConfigurationType, {""}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(names(c.map), c.names) << map(c.map)->name;
	// The comparison above would still pass if a name were dropped from both the list and the
	// defaults, so the sizes are pinned apart. Later tests build on them: 28 probes is 27 plus
	// one, 13 tools is 12 plus one.
	EXPECT_EQ(kProbeNames.size(), 27u);
	EXPECT_EQ(kToolNames.size(), 12u);
	EXPECT_EQ(kDeviceTypeNames.size(), 17u);
}

TEST_F(DefaultsTest, ConfigurationNamesTheDefaults)
{
	start();
	// The configuration refers to other objects by id. The expected ids are looked up by name
	// here, so the test does not depend on the order in which ids are handed out.
	ServerConfiguration* c = config();
	ASSERT_NE(c, nullptr);
	EXPECT_TRUE(c->firstConnection);
	EXPECT_EQ(c->uniqueID.size(), 20u);
	EXPECT_EQ(c->snmpProfileID, named<SnmpProfile>(kSnmpProfiles, "v1-public")->id);
	// Comparing the whole vector also proves that there is exactly one entry, as it does for the
	// skipped probes on the next line.
	EXPECT_EQ(c->notifyIDs, std::vector<uint32_t>{named<Notification>(kNotifications, "log to syslog")->id});
	EXPECT_EQ(c->discoverSkipProbes, std::vector<uint32_t>{named<Probe>(kProbes, "rnd 50:50")->id});
	EXPECT_EQ(c->probeInterval, 30u);
	EXPECT_EQ(c->mapLinkFont.size(), 60u);

	// The default rule has an empty name, so it is fetched by its position in the map and not by
	// name.
	auto* rule = first<SyslogRule>(kSyslogRules);
	EXPECT_TRUE(rule->enabled);
	EXPECT_EQ(rule->action, 0u);
	EXPECT_FALSE(rule->srcSet || rule->regexpSet || rule->srcNot || rule->regexpNot);
	EXPECT_EQ(rule->notifyID, named<Notification>(kNotifications, "log to syslog")->id);
	EXPECT_EQ(named<Notification>(kNotifications, "log to syslog")->logPrefix, "syslog");
	EXPECT_EQ(named<Notification>(kNotifications, "beep")->typeID, 5u);
}

TEST_F(DefaultsTest, ProbesCarryTheirExchanges)
{
	start();
	struct Case {
		const char* name;
		uint32_t kind, port;
		bool onlyConnect, firstReceive;
		// These are std::string and not const char* because the UDP payloads hold zero bytes, at
		// which a C string would end.
		std::string send1, receive1, send2, receive2;
	};
	// Where firstReceive is set, send1 is empty and receive1 matches the server's greeting: ftp
	// has "^220 .*" there, then USER in send2 and "^331" in receive2. The radius reply pattern is
	// two raw bytes: 3 is Access-Reject, and 0x44 is the identifier sent in the request.
	const Case cases[] = {
		{"ping", 1, 0, false, false, "", "", "", ""},
		{"tcp echo", 3, 7, false, false, "Hey Wardex!", "^Hey Wardex!", "", ""},
		{"ftp", 3, 21, false, true, "", "^220 .*", "USER admin\r\n", "^331"},
		{"ssh", 3, 22, true, false, "", "", "", ""},
		{"smtp", 3, 25, false, true, "", "^220.*SMTP", "EHLO admin\r\n", "^250.*"},
		{"http", 3, 80, false, false, "HEAD / HTTP/1.0\r\n\r\n", "^HTTP/1\\.", "", ""},
		{"pop3", 3, 110, false, true, "", "^\\+OK ", "", ""},
		{"talmor management", 3, 8291, true, false, "", "", "", ""},
		{"radius", 6, 1812, false, false, radiusAccessRequest(), std::string("\x03\x44", 2), "", ""},
		{"netbios", 6, 137, false, false, netbiosNodeStatusRequest(), "^.", "", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		auto* p = named<Probe>(kProbes, c.name);
		// ASSERT leaves the whole test and not just this round of the loop, since the checks below
		// dereference p.
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(p->typeID, c.kind);
		EXPECT_EQ(p->defaultPort, c.port);
		EXPECT_EQ(p->tcpOnlyConnect, c.onlyConnect);
		EXPECT_EQ(p->tcpFirstReceive, c.firstReceive);
		EXPECT_EQ(p->tcpSend1, c.send1);
		EXPECT_EQ(p->tcpReceive1, c.receive1);
		EXPECT_EQ(p->tcpSend2, c.send2);
		EXPECT_EQ(p->tcpReceive2, c.receive2);
	}

	auto* router = named<Probe>(kProbes, "router");
	EXPECT_TRUE(router->snmpAvailIfUp);
	// This is ipForwarding.0 of the standard IP MIB. A value of 1 there means the host forwards
	// packets, which is why the value compared with is 1.
	EXPECT_EQ(router->snmpOid, (std::vector<uint32_t>{1, 3, 6, 1, 2, 1, 4, 1, 0}));
	EXPECT_EQ(router->snmpOidType, 2u);
	EXPECT_EQ(router->snmpCompareMethod, 1u);
	EXPECT_EQ(router->snmpValueNumber, 1u);
	auto* brenvik = named<Probe>(kProbes, "brenvik");
	// 1.3.6.1.4.1 is the subtree for private enterprises, so the next element is the maker's own
	// number.
	EXPECT_EQ(brenvik->snmpOid, (std::vector<uint32_t>{1, 3, 6, 1, 4, 1, kMakerEnterpriseNumber, 1, 1, 4, 4, 0}));
	EXPECT_EQ(brenvik->snmpCompareMethod, 2u);
	auto* jetdirect = named<Probe>(kProbes, "hp jetdirect");
	EXPECT_EQ(jetdirect->snmpCompareMethod, 7u);
	EXPECT_EQ(jetdirect->snmpValueString, "HP JETDIRECT");
	EXPECT_FALSE(named<Probe>(kProbes, "dns")->dnsName.empty());

	auto* disk = named<Probe>(kProbes, "disk");
	EXPECT_EQ(disk->functionAvailable, "hdd_size() > 0");
	// The error expression yields an empty string for "no error": a disk size of 0 gives "down",
	// and it also makes functionAvailable above false.
	EXPECT_EQ(disk->functionError, "if(hdd_size() > 0, \"\", \"down\")");
	EXPECT_EQ(disk->functionValue, "hdd_usage()");
	EXPECT_EQ(disk->functionUnit, "%");
	EXPECT_EQ(named<Probe>(kProbes, "cpu")->functionError, "if(cpu_usage_available(), \"\", \"down\")");
	// Probes of other kinds keep the Probe's own expressions.
	EXPECT_EQ(named<Probe>(kProbes, "ping")->functionValue, "2 + 2");

	// Each note names its probe.
	const std::pair<const char*, const char*> notes[] = {{"brenvik", "Brenvik device"}, {"windows", "Windows computer"},
		{"hp jetdirect", "HP Jet Direct"}, {"switch", "Switch"}, {"router", "Router"}};
	auto* noteMap = catalogue->notes();
	for (auto [probe, words] : notes) {
		// Notes are found through the id of the probe they belong to. The size check that follows
		// must come before ids[0] is read.
		std::vector<uint32_t> ids = noteMap->notesOf(named<Probe>(kProbes, probe)->id);
		ASSERT_EQ(ids.size(), 1u) << probe;
		// A note keeps its sentence in its name, so the telling words are searched for there.
		EXPECT_NE(noteMap->find(ids[0])->name.find(words), std::string::npos) << probe;
	}
}

// The payload builders are plain functions, so no store is started here.
TEST_F(DefaultsTest, UdpPayloadsAreWellFormed)
{
	std::string radius = radiusAccessRequest();
	// The layout adds up as 20 bytes of header, 6 of User-Name and 18 of User-Password, which
	// makes 44. The 45th byte is a zero lying after the packet proper.
	ASSERT_EQ(radius.size(), 45u);
	EXPECT_EQ(radius[0], 1);               // Access-Request
	EXPECT_EQ(uint8_t(radius[1]), 0x44u);  // identifier the reply carries back
	// The RADIUS length field is big-endian and says 44, not 45, so the trailing zero is outside
	// the declared packet. The casts keep a byte above 0x7f from being sign-extended.
	EXPECT_EQ(uint8_t(radius[2]) << 8 | uint8_t(radius[3]), 44);
	EXPECT_EQ(radius[20], 1);   // User-Name
	EXPECT_EQ(radius[21], 6);   // 4 characters
	EXPECT_EQ(radius[26], 2);   // User-Password
	EXPECT_EQ(radius[27], 18);  // 16 bytes
	EXPECT_EQ(radius[44], 0);

	std::string netbios = netbiosNodeStatusRequest();
	// 12 bytes of header, 1 length byte, 32 of encoded name, 1 closing zero, then 2 of type and 2
	// of class make 50.
	ASSERT_EQ(netbios.size(), 50u);
	// Transaction id 0x20a8, no flags, one question. The explicit length is needed because the
	// literal contains zero bytes.
	EXPECT_EQ(netbios.substr(0, 6), std::string("\x20\xa8\x00\x00\x00\x01", 6));
	EXPECT_EQ(netbios[12], 32);
	// NetBIOS writes each half of a byte as a letter counted from 'A'. The name is '*' padded with
	// 15 zero bytes: 0x2a splits into 2 and 10, giving "CK", and the zeros give 30 times 'A'.
	EXPECT_EQ(netbios.substr(13, 32), "CK" + std::string(30, 'A'));
	// The zero ending the name, then type 0x21 (node status) and class 1 (Internet).
	EXPECT_EQ(netbios.substr(45), std::string("\x00\x00\x21\x00\x01", 5));
}

TEST_F(DefaultsTest, ToolsLinkTypesProfilesAndDeviceTypesCarryTheirValues)
{
	start();
	for (const std::string& name : kToolNames) {
		auto* tool = named<Tool>(kTools, name);
		// Builtin tools and command tools exclude each other: an execute tool must have a command
		// line and not be builtin, and a tool of another type the reverse.
		bool command = tool->type == kExecuteTool;
		EXPECT_EQ(tool->builtin, !command) << name;
		EXPECT_EQ(tool->command.empty(), !command) << name;
	}
	EXPECT_EQ(named<Tool>(kTools, "Spectral Scan")->type, 10u);
	EXPECT_EQ(named<Tool>(kTools, "Web")->command, "\"[DeviceType.Url]\"");
	EXPECT_EQ(named<Tool>(kTools, "Wardex")->command,
		"wardex.exe --connect [Device.FirstAddress] [Device.UserName] [Device.Password]");

	auto* tenG = named<LinkType>(kLinkTypes, "10g ethernet");
	EXPECT_EQ(tenG->thickness, 8u);
	EXPECT_EQ(tenG->snmpType, 6u);
	// Ten thousand million does not fit in 32 bits, whose largest value is 4294967295, so the
	// speed needs a 64-bit field.
	EXPECT_EQ(tenG->snmpSpeed, 10000000000ull);
	EXPECT_EQ(named<LinkType>(kLinkTypes, "wireless")->style, 3u);
	EXPECT_EQ(named<LinkType>(kLinkTypes, "some link")->snmpType, BADID);

	auto* v2 = named<SnmpProfile>(kSnmpProfiles, "v2-public");
	// The number follows the version field of SNMP messages, where 0 is v1 and 1 is v2c.
	EXPECT_EQ(v2->version, 1u);
	EXPECT_EQ(v2->community, "public");
	auto* none = named<SnmpProfile>(kSnmpProfiles, "no-snmp");
	EXPECT_EQ(none->version, BADID);
	EXPECT_EQ(none->community, "");
	EXPECT_EQ(none->port, 0u);

	auto id = [&](const char* probe) { return named<Probe>(kProbes, probe)->id; };
	auto* brenvik = named<DeviceType>(kDeviceTypes, "Brenvik Device");
	EXPECT_EQ(brenvik->requiredServices, std::vector<uint32_t>{id("brenvik")});
	// The order of the ids counts as well, because vectors are compared. For the allowed services
	// below, only the number is checked.
	EXPECT_EQ(brenvik->ignoredServices, (std::vector<uint32_t>{id("router"), id("switch"), id("brenvik")}));
	EXPECT_EQ(brenvik->allowedServices.size(), 15u);
	EXPECT_NE(brenvik->url.find("password=[Device.Password]&process=login"), std::string::npos);
	auto* some = named<DeviceType>(kDeviceTypes, "Some Device");
	EXPECT_TRUE(some->requiredServices.empty());
	EXPECT_EQ(some->allowedServices.size(), 24u);
	EXPECT_EQ(some->url, "http://[Device.FirstAddress]");
	EXPECT_EQ(some->imageScale, 60u);
	EXPECT_EQ(some->imageID, BADID) << "no pictures in an empty file store";
	auto* printer = named<DeviceType>(kDeviceTypes, "Printer");
	EXPECT_EQ(printer->ignoredServices, (std::vector<uint32_t>{id("hp jetdirect"), id("telnet")}));
}

TEST_F(DefaultsTest, LocalMapIsDrawnAsTheConfigurationSays)
{
	start();
	auto* local = named<NetworkMap>(kNetMaps, "Local");
	// Several expectations compare the map with the configuration instead of with literals: if a
	// configured default changes, the Local map has to follow it.
	const ServerConfiguration* c = config();
	EXPECT_EQ(local->upColor, c->mapUpColor);
	EXPECT_EQ(local->downCompleteColor, 0x0606ffu);
	EXPECT_EQ(local->linkFullColor, c->mapLinkFullColor);
	EXPECT_EQ(local->deviceLabel, c->mapDeviceLabel);
	EXPECT_EQ(local->networkShape, 3u);
	EXPECT_EQ(local->linkFont, c->mapLinkFont);
	EXPECT_EQ(local->linkThickness, 4u);
	EXPECT_EQ(local->imageID, BADID) << "no grid.png";
	EXPECT_FALSE(local->imageTile);
	EXPECT_FALSE(local->useUpColor) << "other fields keep the map defaults";
}

TEST_F(DefaultsTest, PicturesInTheFileStoreAreUsed)
{
	wardex::test::TestRoot root;
	// The pictures must lie in the data directory before start(), because the defaults take their
	// image ids while they are being made.
	ASSERT_TRUE(root.writeFile("/data/files/pictures/grid.png", "png"));
	ASSERT_TRUE(root.writeFile("/data/files/pictures/router.svg", "<svg/>"));
	setDataDirectory(root("/data"));
	start();
	const BaseObject* grid = map(kFiles)->findByName("grid.png");
	const BaseObject* router = map(kFiles)->findByName("router.svg");
	ASSERT_TRUE(grid && router) << "the file store mirrors the folder";
	auto* local = named<NetworkMap>(kNetMaps, "Local");
	EXPECT_EQ(local->imageID, grid->id);
	EXPECT_EQ(local->imageScale, 100u);
	EXPECT_TRUE(local->imageTile);
	EXPECT_EQ(named<DeviceType>(kDeviceTypes, "Router")->imageID, router->id);
	// The folder holds no picture for this type. A missing file leaves just that type without an
	// image and does not disturb the others.
	EXPECT_EQ(named<DeviceType>(kDeviceTypes, "Switch")->imageID, BADID);
}

TEST_F(DefaultsTest, SecondStartChangesNothing)
{
	start();
	auto before = rows.rows();
	std::map<uint32_t, Names> namesBefore;
	for (uint32_t m : {kProbes, kTools, kDeviceTypes, kLinkTypes, kSnmpProfiles, kNotifications, kSyslogRules, kNetMaps,
			 kNotes, kServerConfigurationType})
		namesBefore[m] = names(m);
	// Equal rows alone would not show a row rewritten with the same values, so the write and
	// delete counts are compared too.
	size_t stores = rows.storeCount(), deletes = rows.deleteCount();

	restart();
	EXPECT_EQ(rows.storeCount(), stores) << "no row written";
	EXPECT_EQ(rows.deleteCount(), deletes);
	EXPECT_TRUE(rows.rows() == before);
	for (auto& [m, expected] : namesBefore)
		EXPECT_EQ(names(m), expected) << map(m)->name;
	EXPECT_EQ(names(kServerConfigurationType).size(), 1u) << "a stored configuration is not made again";
}

TEST_F(DefaultsTest, RemovedToolAndRenamedProbeComeBackOthersStay)
{
	start();
	// Ids are kept instead of pointers, because the objects are built anew by the restart.
	uint32_t telnet = named<Tool>(kTools, "Telnet")->id;
	uint32_t torch = named<Tool>(kTools, "Torch")->id;
	uint32_t http = named<Probe>(kProbes, "http")->id;
	uint32_t routerNote = catalogue->notes()->notesOf(named<Probe>(kProbes, "router")->id).at(0);

	message remove;
	remove.insert(zt::OBJ_ID, telnet);
	ASSERT_FALSE(zt::isError(call(kTools, zt::CMD_REMOVEOBJ, remove)));
	message rename;
	rename.insert(zt::OBJ_ID, http);
	rename.insert(zt::OBJ_NAME, std::string("web"));
	rename.insert(key(TypeIndex::Probe, "defaultPort"), 8080u);
	ASSERT_FALSE(zt::isError(call(kProbes, zt::CMD_SETOBJ, rename)));
	// The note is removed directly on the map while its probe stays, to see whether a restart
	// brings back a note alone.
	map(kNotes)->removeObj(map(kNotes)->find(routerNote));
	// A built-in tool refuses clients; one lost from the store comes back too.
	rows.deleteRow(torch);
	// A user's own link type and a renamed device type stay as they are.
	named<DeviceType>(kDeviceTypes, "Bridge")->name = "My Bridge";
	// The new name was set only in memory. Without this store the restart would read the old one
	// from the row.
	map(kDeviceTypes)->storeObj(named<DeviceType>(kDeviceTypes, "My Bridge"));

	restart();
	EXPECT_EQ(names(kTools).size(), 12u);
	ASSERT_NE(named<Tool>(kTools, "Telnet"), nullptr);
	EXPECT_EQ(named<Tool>(kTools, "Telnet")->command, "telnet [Device.FirstAddress]");
	// The freed id may stay unused or be given out again, but if a row has it, that row must be
	// the new Telnet. The has() test comes first so that a missing row is not read.
	EXPECT_FALSE(rows.has(telnet) && rows.row(telnet).get<std::string>(zt::OBJ_NAME) != "Telnet");
	ASSERT_NE(named<Tool>(kTools, "Torch"), nullptr);
	EXPECT_TRUE(named<Tool>(kTools, "Torch")->builtin);

	auto* web = named<Probe>(kProbes, "web");
	ASSERT_NE(web, nullptr);
	// The renamed probe keeps its id and its changed port. Defaults are matched by name, so "http"
	// counts as missing and is made as a new object with an id of its own.
	EXPECT_EQ(web->id, http);
	EXPECT_EQ(web->defaultPort, 8080u);
	auto* newHttp = named<Probe>(kProbes, "http");
	ASSERT_NE(newHttp, nullptr);
	EXPECT_NE(newHttp->id, http);
	EXPECT_EQ(newHttp->defaultPort, 80u);
	// The 27 defaults, "http" among them again, plus the renamed "web".
	EXPECT_EQ(names(kProbes).size(), 28u);

	EXPECT_TRUE(catalogue->notes()->notesOf(named<Probe>(kProbes, "router")->id).empty())
		<< "a note comes only with its probe";
	// Five default notes less the removed one.
	EXPECT_EQ(names(kNotes).size(), 4u);
	EXPECT_EQ(names(kDeviceTypes).size(), 17u);
	EXPECT_EQ(names(kDeviceTypes)[1], "My Bridge") << "a map with objects gets no defaults";
}

TEST_F(DefaultsTest, RenamedToolGetsASecondOfItsName)
{
	start();
	auto* telnet = named<Tool>(kTools, "Telnet");
	message rename;
	rename.insert(zt::OBJ_ID, telnet->id);
	rename.insert(zt::OBJ_NAME, std::string("Telnet 2323"));
	ASSERT_FALSE(zt::isError(call(kTools, zt::CMD_SETOBJ, rename)));
	restart();
	EXPECT_NE(named<Tool>(kTools, "Telnet 2323"), nullptr);
	EXPECT_NE(named<Tool>(kTools, "Telnet"), nullptr);
	// The rename leaves no tool called "Telnet", so the default is added beside the user's: 12
	// plus 1.
	EXPECT_EQ(names(kTools).size(), 13u);
}

TEST_F(DefaultsTest, StoredScanToolIsDroppedAtStart)
{
	start();
	ref<Tool> scan(new Tool);
	scan->name = "Scan";
	scan->type = kScanTool;
	scan->builtin = true;
	uint32_t id = map(kTools)->add(scan.get());
	// Proves that the row was really written, so that its absence after the restart shows it was
	// dropped.
	ASSERT_TRUE(rows.has(id));
	restart();
	EXPECT_EQ(named<Tool>(kTools, "Scan"), nullptr);
	EXPECT_FALSE(rows.has(id));
	EXPECT_EQ(names(kTools), kToolNames);
}

TEST_F(DefaultsTest, LaterStartRepairsTheConfigurationsReferences)
{
	start();
	ServerConfiguration* c = config();
	c->uniqueID = "short";
	c->snmpProfileID = 4242;  // names no profile
	c->discoverSkipProbes.push_back(BADID);
	// The damage is done to the object in memory and has to reach its row, since the restart loads
	// from there.
	map(kServerConfigurationType)->storeObj(c);
	uint32_t v1 = named<SnmpProfile>(kSnmpProfiles, "v1-public")->id;
	uint32_t rnd = named<Probe>(kProbes, "rnd 50:50")->id;

	restart();
	// The earlier pointer belongs to the objects from before the restart, so the configuration is
	// fetched again.
	c = config();
	EXPECT_EQ(c->uniqueID.size(), 20u);
	EXPECT_EQ(c->snmpProfileID, v1) << "the first profile of the map";
	// The bad entry is taken out and the valid one beside it stays; the list is not reset as a
	// whole.
	EXPECT_EQ(c->discoverSkipProbes, std::vector<uint32_t>{rnd});
	// Repairs are kept: a third start finds nothing to do.
	size_t stores = rows.storeCount();
	restart();
	EXPECT_EQ(rows.storeCount(), stores);
}

TEST_F(DefaultsTest, StoredObjectsTheRulesWouldRefuseAreKeptAtLoad)
{
	start();
	// Objects an older store may hold, each put in as the server's own add.
	auto put = [&](uint32_t number, BaseObject* object, const char* name) {
		// The name is set before add(), so that the row is written with it.
		object->name = name;
		return map(number)->add(object);
	};
	ref<NetworkMap> secondLocal(new NetworkMap);
	ref<Probe> secondPing(new Probe), loopX(new Probe), loopY(new Probe);
	ref<Tool> panelo(new Tool);
	ref<Notification> secondBeep(new Notification);
	ref<SyslogRule> badPattern(new SyslogRule);
	ref<ServerConfiguration> secondConfig(new ServerConfiguration);
	panelo->type = kPaneloTool;
	panelo->builtin = true;
	loopX->typeID = loopY->typeID = 7;
	// An unclosed group and bracket, which does not compile as a regular expression.
	badPattern->regexp = "([";
	badPattern->regexpSet = true;
	std::vector<uint32_t> kept = {
		put(kNetMaps, secondLocal.get(), "Local"),
		put(kProbes, secondPing.get(), "ping"),
		put(kProbes, loopX.get(), "x"),
		put(kProbes, loopY.get(), "y"),
		put(kTools, panelo.get(), "panelo"),
		put(kNotifications, secondBeep.get(), "beep"),
		put(kSyslogRules, badPattern.get(), "bad"),
		put(kServerConfigurationType, secondConfig.get(), ""),
	};
	// Two probes that refer to each other need both ids, and those exist only after both were
	// added. Hence the links are set here and the two are stored a second time.
	loopX->logicProbeIDs = {loopY->id};
	loopY->logicProbeIDs = {loopX->id};
	map(kProbes)->storeObj(loopX.get());
	map(kProbes)->storeObj(loopY.get());
	uint32_t configId = config()->id;

	// The capture has to be in place before the restart, as the messages looked for are logged
	// during the load.
	zt::LogCapture log;
	restart();
	for (uint32_t id : kept)
		EXPECT_TRUE(rows.has(id)) << id;
	EXPECT_FALSE(log.contains("doAddFromStore failed")) << ::testing::PrintToString(log.lines());
	EXPECT_EQ(names(kNetMaps), (Names{"Local", "Local"}));
	// 27 defaults plus the second "ping", "x" and "y". The duplicate name neither removes a probe
	// nor makes the start add another.
	EXPECT_EQ(names(kProbes).size(), 30u);
	EXPECT_EQ(config()->id, configId) << "the first configuration is the one in force";
}

}  // namespace
}  // namespace rulestest
