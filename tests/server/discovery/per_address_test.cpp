// Per-address discovery: the questions each address is asked, the name and
// SNMP profile its new device takes, the addresses it carries, devices
// already on the map, the ARP range filter and the hop size limit.
#include "tests/server/discovery/discovery_fixture.h"

namespace discoverytest {
namespace {

const uint32_t kHost = ip("127.0.0.5");

class PerAddressTest : public DiscoveryTest {
protected:
	// A run over 127.0.0.1-127.0.0.50 whose echo from 127.0.0.5 came back.
	uint32_t discoverHost(uint32_t preference = 0, bool addServiceLess = true)
	{
		DiscoverInfo d = discovery("127.0.0.1", "127.0.0.50");
		// Preference 5 asks for no name at all, so a test that is not about names has only the
		// management question to answer.
		d.namePreference = preference;
		d.addServiceLess = addServiceLess;
		uint32_t id = added(d);
		clock.advance(100);  // the second step of the first pass
		EXPECT_EQ(answer(Asked::Echo, kHost, echoAnswered()), 1u);
		return id;
	}
	// Every question about the host answered: names, the first profile, NETBIOS, the port.
	void answerHost(const std::string& dns, const std::string& snmp, const std::string& netbios)
	{
		zt::message names;
		// An answer without names is an empty list, not a failure; with a name, a second one comes
		// along to show that the first one counts.
		names.insert_vector(5, dns.empty() ? std::vector<std::string>{} : std::vector<std::string>{dns, "other"});
		answer(Asked::Name, kHost, names);
		answer(Asked::Snmp, kHost, snmp.empty() ? zt::failedMsg("timeout") : snmpName(snmp));
		zt::message nb;
		nb.insert(zt::OBJ_NAME, netbios);
		answer(Asked::Netbios, kHost, netbios.empty() ? zt::failedMsg("timeout") : nb);
		// A refusal is an answer too: it closes the last question and lets the run make the
		// device.
		answer(Asked::Management, kHost, zt::failedMsg("refused"));
	}
	std::vector<std::string> deviceNames() { return names(kDevices); }
	// Service probings of new devices end: every probe request fails and times out.
	void endProbings()
	{
		failAll(Asked::Other);
		failAll(Asked::Echo);
		seconds(60);
	}
};

TEST_F(PerAddressTest, NamePreferenceDecidesWhichQuestionsAreAsked)
{
	using A = Asked;
	// The management port is asked under every preference; 0 and 1 ask all three name sources and
	// differ only in which they prefer, 2 to 4 ask one source and 5 none.
	struct Case {
		uint32_t preference;
		std::set<Asked> asked;
	} cases[] = {
		{0, {A::Name, A::Snmp, A::Netbios, A::Management}},
		{1, {A::Name, A::Snmp, A::Netbios, A::Management}},
		{2, {A::Name, A::Management}},
		{3, {A::Snmp, A::Management}},
		{4, {A::Netbios, A::Management}},
		{5, {A::Management}},
	};
	for (const Case& c : cases) {
		uint32_t id = discoverHost(c.preference);
		EXPECT_EQ(openAbout(kHost), c.asked) << "preference " << c.preference;
		EXPECT_TRUE(tables->reads.empty()) << "tables wait for the answers";
		call(kDiscoverInfos, zt::CMD_REMOVEOBJ, [&] {
			zt::message m;
			m.insert(zt::OBJ_ID, id);
			return m;
		}());
		EXPECT_TRUE(openAbout(kHost).empty()) << "a removed run withdraws its questions";
	}
}

TEST_F(PerAddressTest, NewDeviceIsNamedByThePreferenceOfTheRun)
{
	// Order of the sources: 0 takes DNS, then SNMP, then NETBIOS; 1 takes SNMP, NETBIOS, DNS; 2, 3
	// and 4 take only their own one. When none gives a name the device is called by its address,
	// as with preference 2 and an empty DNS answer.
	struct Case {
		uint32_t preference;
		const char *dns, *snmp, *netbios, *name;
	} cases[] = {
		{0, "dns.lan", "snmp-name", "NBNAME", "dns.lan"},
		{0, "", "snmp-name", "NBNAME", "snmp-name"},
		{0, "", "", "NBNAME", "NBNAME"},
		{1, "dns.lan", "snmp-name", "NBNAME", "snmp-name"},
		{1, "dns.lan", "", "NBNAME", "NBNAME"},
		{1, "dns.lan", "", "", "dns.lan"},
		{2, "dns.lan", "snmp-name", "NBNAME", "dns.lan"},
		{2, "", "snmp-name", "NBNAME", "127.0.0.5"},
		{3, "dns.lan", "snmp-name", "NBNAME", "snmp-name"},
		{4, "dns.lan", "snmp-name", "NBNAME", "NBNAME"},
		{5, "dns.lan", "snmp-name", "NBNAME", "127.0.0.5"},
		{0, "", "", "", "127.0.0.5"},
	};
	for (const Case& c : cases) {
		// Each case needs a server that does not know the host yet, or the device of the previous
		// case would be recognised; after the restart the fake tables are set and the map's id is
		// looked up anew.
		rows.clear();
		restart();
		infos()->setTables(std::make_unique<FakeTables>());
		localMap = named<NetworkMap>(kNetMaps, "Local")->id;
		discoverHost(c.preference);
		answerHost(c.dns, c.snmp, c.netbios);
		DeviceWork* device = deviceNamed(c.name);
		ASSERT_NE(device, nullptr) << c.preference << " " << c.name;
		EXPECT_EQ(device->addresses, std::vector<uint32_t>{kHost});
		// DNS names are kept even when the device is named from another source, as with preference
		// 1, but they are there only if DNS was asked, which 3 to 5 do not do.
		if (*c.dns && c.preference <= 2) {
			EXPECT_EQ(device->dnsNames, (std::vector<std::string>{c.dns, "other"}));
		}
	}
}

TEST_F(PerAddressTest, DnsNamesAreCutToTwenty)
{
	discoverHost(2);
	std::vector<std::string> many;
	for (int i = 0; i < 25; i++)
		many.push_back("n" + std::to_string(i) + ".lan");
	zt::message names;
	names.insert_vector(5, many);
	answer(Asked::Name, kHost, names);
	answer(Asked::Management, kHost, zt::failedMsg("refused"));
	ASSERT_NE(deviceNamed("n0.lan"), nullptr);
	EXPECT_EQ(deviceNamed("n0.lan")->dnsNames.size(), 20u);
}

TEST_F(PerAddressTest, SecondSnmpProfileAnswersWhenTheFirstFails)
{
	discoverHost(3);
	const SnmpProfile* second = named<SnmpProfile>(kSnmpProfiles, "v2-public");
	ASSERT_NE(second, nullptr);
	// Field 100 tells the two requests apart: it is 1 for v2-public, and another value or missing
	// for the other profile.
	auto isSecond = [](const zt::message& m) { return m.get<uint32_t>(100, 0) == 1; };
	// The profiles are asked side by side, so one can fail while the other is still open, and the
	// device waits for it.
	EXPECT_EQ(answer(Asked::Snmp, kHost, zt::failedMsg("timeout"), [&](const zt::message& m) { return !isSecond(m); }),
		1u);
	EXPECT_EQ(answer(Asked::Snmp, kHost, snmpName("router-2"), isSecond), 1u);
	answer(Asked::Management, kHost, zt::failedMsg("refused"));
	DeviceWork* device = deviceNamed("router-2");
	ASSERT_NE(device, nullptr);
	EXPECT_EQ(device->snmpProfileID, second->id);
	EXPECT_EQ(tables->reads.front().profile, second->id) << "its tables are read with that profile";
}

TEST_F(PerAddressTest, AllProfilesFailingLeaveNoProfile)
{
	discoverHost(3);
	EXPECT_EQ(answer(Asked::Snmp, kHost, zt::failedMsg("timeout")), 2u);
	answer(Asked::Management, kHost, zt::failedMsg("refused"));
	ASSERT_NE(deviceNamed("127.0.0.5"), nullptr);
	EXPECT_EQ(deviceNamed("127.0.0.5")->snmpProfileID, BADID);
}

TEST_F(PerAddressTest, IdentificationCarriesThePortOnlyWhenItIsNot161)
{
	SnmpProfile odd;
	odd.name = "odd port";
	odd.version = 1;
	odd.port = 1161;
	added(kSnmpProfiles, odd);
	discoverHost(3);
	std::vector<uint32_t> ports;
	for (const HeldRequest& r : hooks.requests)
		if (kindOf(r.msg) == Asked::Snmp) {
			EXPECT_EQ(r.msg.get<zt::Be32>(101).value, kHost);
			ports.push_back(r.msg.get<uint32_t>(102, 0));
		}
	// An absent port field reads as 0: the two profiles on 161 leave it out, the added one sends
	// 1161.
	EXPECT_EQ(ports, (std::vector<uint32_t>{0, 0, 1161}));
}

TEST_F(PerAddressTest, DeviceCarriesAtMostTwentyAddressesWithoutLoopbackOrUnset)
{
	tables->ip(kHost, "127.0.0.1", "255.0.0.0");
	tables->ip(kHost, "0.0.0.0", "0.0.0.0");
	tables->ip(kHost, "127.0.0.5", "255.255.255.0");
	for (int i = 1; i <= 22; i++)
		tables->ip(kHost, ("10.9." + std::to_string(i) + ".1").c_str(), "255.255.255.0");
	discoverHost(5);
	answer(Asked::Management, kHost, zt::message{});
	DeviceWork* device = deviceNamed("127.0.0.5");
	ASSERT_NE(device, nullptr);
	ASSERT_EQ(device->addresses.size(), 20u);
	EXPECT_EQ(device->addresses.front(), kHost);
	EXPECT_EQ(device->addresses[1], ip("10.9.1.1"));
	EXPECT_EQ(device->addresses.back(), ip("10.9.19.1"));
	EXPECT_TRUE(device->talmor) << "the management port answered";
}

// A device already known to the server, and whether the found host is it.
struct KnownDeviceCase {
	// Also the name of the test instance, so it must be unique and made of plain letters or
	// digits, as GoogleTest asks.
	const char* what;
	std::vector<const char*> addresses;
	bool onMap;  // drawn by a device item of the run's map
	bool recognised;
};

// GoogleTest finds this through the type's namespace and prints the case with it in place of raw
// bytes.
void PrintTo(const KnownDeviceCase& c, std::ostream* out) { *out << c.what; }

class KnownDeviceTest : public PerAddressTest, public ::testing::WithParamInterface<KnownDeviceCase> {};

TEST_P(KnownDeviceTest, FoundHostIsRecognisedByTheAddressesOfTheDevicesOnTheMap)
{
	const KnownDeviceCase& c = GetParam();
	uint32_t known = addDevice("known", {}, c.addresses.front());
	DeviceWork* device = this->device(known);
	for (size_t i = 1; i < c.addresses.size(); ++i)
		device->addresses.push_back(ip(c.addresses[i]));
	if (c.onMap) {
		NetworkMapElement element;
		element.mapID = localMap;
		element.type = 0;
		element.itemType = 0;
		element.itemID = known;
		added(74, element);
	}
	size_t before = deviceNames().size();
	uint32_t id = discoverHost(5);
	answer(Asked::Management, kHost, zt::failedMsg("refused"));
	ASSERT_EQ(run(id)->foundNodes().size(), 1u);
	const DiscoverNode& node = *run(id)->foundNodes()[0];
	EXPECT_EQ(deviceNames().size(), c.recognised ? before : before + 1);
	EXPECT_EQ(node.device->id == known, c.recognised);
	ASSERT_NE(node.element, nullptr) << "the host is shown on the run's map either way";
	EXPECT_EQ(node.element->itemID, node.device->id);
}

// An address match counts only for devices on the run's map: in the last case the known device has
// the host's address, and still a second device is made.
INSTANTIATE_TEST_SUITE_P(PerAddress, KnownDeviceTest,
	::testing::Values(KnownDeviceCase{"OnlyAddress", {"127.0.0.5"}, true, true},
		KnownDeviceCase{"SecondAddress", {"127.0.0.9", "127.0.0.5"}, true, true},
		KnownDeviceCase{"OtherAddress", {"127.0.0.9"}, true, false},
		KnownDeviceCase{"NotOnTheMap", {"127.0.0.5"}, false, false}),
	[](const auto& info) { return std::string(info.param.what); });

TEST_F(PerAddressTest, SecondAddressOfADeviceFoundInTheRunIsDropped)
{
	uint32_t existing = addDevice("two addresses", {}, "127.0.0.5");
	DeviceWork* device = this->device(existing);
	device->addresses.push_back(ip("127.0.0.6"));
	NetworkMapElement element;
	element.mapID = localMap;
	element.itemID = existing;
	added(74, element);
	uint32_t id = discoverHost(5);
	answer(Asked::Echo, ip("127.0.0.6"), echoAnswered());
	answer(Asked::Management, 0, zt::failedMsg("refused"));
	ASSERT_EQ(run(id)->foundNodes().size(), 1u);
	EXPECT_EQ(run(id)->foundNodes()[0]->address, kHost);
}

TEST_F(PerAddressTest, ArpRowsOutsideTheRangeTeachNothing)
{
	SnmpArp& inside = tables->add<SnmpArp>(DiscoveryTable::Arp, kHost);
	inside.address = ip("127.0.0.7");
	// The length is given because the bytes include zeros, at which a plain C string would end.
	inside.physAddress = std::string("\x02\x00\x00\x00\x00\x07", 6);
	SnmpArp& outside = tables->add<SnmpArp>(DiscoveryTable::Arp, kHost);
	outside.address = ip("127.0.0.77");
	outside.physAddress = std::string("\x02\x00\x00\x00\x00\x77", 6);
	SnmpArp& shortMac = tables->add<SnmpArp>(DiscoveryTable::Arp, kHost);
	shortMac.address = ip("127.0.0.8");
	shortMac.physAddress = "\x02";
	uint32_t id = discoverHost(5);
	answer(Asked::Management, kHost, zt::failedMsg("refused"));
	endProbings();
	EXPECT_TRUE(openAbout(ip("127.0.0.77")).empty());
	EXPECT_TRUE(openAbout(ip("127.0.0.8")).empty());
	EXPECT_EQ(openAbout(ip("127.0.0.7")), std::set<Asked>{Asked::Management}) << "the learnt address is examined";
	EXPECT_EQ(run(id)->macs().size(), 1u);
}

TEST_F(PerAddressTest, BlackListedAddressIsNotExamined)
{
	// Has to stand before the add, as the fake looks up the name's id when the run begins to watch
	// the list.
	blackLists->ids["quiet"] = 7;
	blackLists->lists[7] = {kHost};
	DiscoverInfo d = discovery("127.0.0.1", "127.0.0.9");
	d.blackList = "quiet";
	added(d);
	EXPECT_EQ(blackLists->watched, std::vector<std::string>{"quiet"});
	clock.advance(100);
	answer(Asked::Echo, kHost, echoAnswered());
	answer(Asked::Echo, ip("127.0.0.6"), echoAnswered());
	EXPECT_TRUE(openAbout(kHost).empty());
	EXPECT_FALSE(openAbout(ip("127.0.0.6")).empty());
}

TEST_F(PerAddressTest, HopNetworksAreQueuedWithinTheSizeLimit)
{
	// The limit is an exponent: 8 allows 2 to the 8th, 256, and a network's size is its last
	// address minus its first, so 512 addresses count as 511.
	config()->discoverHopNetworkSizeLimit = 8;
	DiscoverInfo d;
	d.scanNetworks = {ip("127.0.0.1"), ip("127.0.0.1")};
	d.hops = 2;
	// The first range holds the only slot, so accepted hop networks stay in the queue, where they
	// can be counted.
	d.maxSimultaneous = 1;
	d.agentID = 0;
	mapCommand(kDiscoverCommandStart, d);
	ASSERT_EQ(runs().size(), 1u);
	DiscoverInfoWork* r = runs()[0];
	struct Case {
		const char *network, *mask;
		bool queued;
	} cases[] = {
		{"10.1.0.0", "255.255.254.0", false},  // 511 > 256
		{"10.2.0.0", "255.255.255.0", true},   // 255 <= 256
		{"10.2.0.0", "255.255.255.0", false},  // queued before
		{"10.3.0.4", "255.255.255.252", true},
	};
	size_t waiting = 0;
	for (const Case& c : cases) {
		r->discoverHop(ip(c.network), ip(c.mask), ip(c.network), {}, 0);
		waiting += c.queued ? 1 : 0;
		EXPECT_EQ(r->group->waiting(), waiting) << c.network << "/" << c.mask;
	}
	seconds(4);
	ASSERT_EQ(scanningRuns().size(), 1u);
	DiscoverInfoWork* hop = scanningRuns()[0];
	EXPECT_EQ(ipToText(hop->network.first), "10.2.0.0");
	EXPECT_EQ(ipToText(hop->network.second), "10.2.0.255");
	// One less than the 2 of the run that found it, so the hops run out step by step.
	EXPECT_EQ(hop->hops, 1u);
	EXPECT_TRUE(hop->singleTime);
	EXPECT_EQ(hop->actualNetwork(), ip("10.2.0.0"));
}

TEST_F(PerAddressTest, HopNeedsHopsAndAGroup)
{
	uint32_t id = added(discovery("127.0.0.1", "127.0.0.1"));
	// A discovery added directly belongs to no group, so the call must neither start nor queue
	// anything.
	run(id)->discoverHop(ip("10.2.0.0"), ip("255.255.255.0"), 0, {}, 0);
	EXPECT_EQ(runs().size(), 1u);
}

TEST_F(PerAddressTest, DeviceRemovedWhileProbedEndsItsJobSoTheRunEnds)
{
	DiscoverInfo d;
	d.scanNetworks = {ip("127.0.0.5"), ip("127.0.0.5"), ip("127.0.0.9"), ip("127.0.0.9")};
	d.hops = 1;
	// One slot for two ranges: the second can start only once the first run has ended, which makes
	// that end visible.
	d.maxSimultaneous = 1;
	d.agentID = 0;
	d.namePreference = 5;
	mapCommand(kDiscoverCommandStart, d);
	answer(Asked::Echo, kHost, echoAnswered());
	answer(Asked::Management, kHost, zt::failedMsg("refused"));
	DeviceWork* device = deviceNamed("127.0.0.5");
	ASSERT_NE(device, nullptr);
	ASSERT_TRUE(device->discovering());
	zt::message m;
	m.insert(zt::OBJ_ID, device->id);
	ASSERT_FALSE(zt::isError(call(kDevices, zt::CMD_REMOVEOBJ, m)));
	// If the removal did not end the device's job, the first run would go on waiting for it and
	// keep the slot.
	seconds(4);
	ASSERT_EQ(scanningRuns().size(), 1u) << "the first run ended, the second took its place";
	EXPECT_EQ(ipToText(scanningRuns()[0]->network.first), "127.0.0.9");
}

TEST_F(PerAddressTest, NewDeviceWithoutServicesIsDroppedUnlessAsked)
{
	struct Case {
		bool addServiceLess;
		bool kept;
	} cases[] = {{false, false}, {true, true}};
	for (const Case& c : cases) {
		rows.clear();
		restart();
		infos()->setTables(std::make_unique<FakeTables>());
		localMap = named<NetworkMap>(kNetMaps, "Local")->id;
		DiscoverInfo d = discovery("127.0.0.5", "127.0.0.5");
		d.namePreference = 5;
		d.addServiceLess = c.addServiceLess;
		// No probes at all: the probing finds no service.
		while (BaseObject* probe = map(kProbes)->next(nullptr))
			map(kProbes)->removeObj(probe);
		uint32_t id = added(d);
		answer(Asked::Echo, kHost, echoAnswered());
		answer(Asked::Management, kHost, zt::failedMsg("refused"));
		// No time has to pass: without probes the probing is over as soon as the last question is
		// answered.
		EXPECT_EQ(deviceNamed("127.0.0.5") != nullptr, c.kept) << c.addServiceLess;
		EXPECT_EQ(run(id)->foundNodes().size(), c.kept ? 1u : 0u);
	}
}

}  // namespace
}  // namespace discoverytest
