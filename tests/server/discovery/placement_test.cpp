// The end of a run from row fixtures: the network it covered, the segments
// its bridges make, the networks and links placed on the map, and that a
// second run adds nothing twice.
#include <algorithm>

#include "server/rules/link_rules.h"
#include "tests/server/discovery/discovery_fixture.h"

namespace discoverytest {
namespace {

constexpr uint32_t kNetworks = 16, kLinks = 31, kElements = 74;
const uint32_t kBridge = ip("127.0.0.2");

// The length of 5 is given because the text holds zero bytes, at which a plain C string would end.
// mac(3) is the six bytes 02 00 00 00 00 03.
std::string mac(int n) { return std::string("\x02\x00\x00\x00\x00", 5) + char(n); }

class PlacementTest : public DiscoveryTest {
protected:
	PlacementTest()
	{
		// No probes: new devices are done at once, without services.
		while (BaseObject* probe = map(kProbes)->next(nullptr))
			map(kProbes)->removeObj(probe);
		config()->localAddrs = {ip("127.0.0.1"), ip("255.255.255.0")};
	}
	DiscoverInfo layer2Run()
	{
		DiscoverInfo d = discovery("127.0.0.1", "127.0.0.50");
		d.namePreference = 5;
		d.addServiceLess = true;
		d.layer2 = d.addNetworks = d.addLinks = true;
		return d;
	}
	// The run sees hosts .2-.6 answer, and ends.
	void runToTheEnd(uint32_t id)
	{
		// A run that has ended is started again by command, which is how a test sends the same run
		// through a second time; one that is already scanning is left as it is.
		if (!run(id)->scanning)
			command(kDiscoverInfos, id, kDiscoverCommandStart);
		clock.advance(100);
		for (int host = 2; host <= 6; host++)
			answer(Asked::Echo, ip(("127.0.0." + std::to_string(host)).c_str()), echoAnswered());
		answer(Asked::Management, 0, zt::failedMsg("refused"));
		seconds(20);  // three passes over 50 addresses, then the end of the sweep
		answer(Asked::Management, 0, zt::failedMsg("refused"));
		seconds(1);
		// A failed ASSERT returns from this helper only, so the calling test goes on to its own
		// checks.
		ASSERT_FALSE(run(id)->scanning);
	}
	// The bridge at .2 has learnt hosts .3, .4 and .5 on ports 1, 2, 3; its ARP table knows .3-.6.
	void bridgeRows()
	{
		for (int host = 3; host <= 6; host++) {
			SnmpArp& arp = tables->add<SnmpArp>(DiscoveryTable::Arp, kBridge);
			arp.address = ip(("127.0.0." + std::to_string(host)).c_str());
			arp.physAddress = mac(host);
		}
		// Port n has learnt host n + 2: port 1 holds mac(3), which the ARP rows above tie to
		// 127.0.0.3. Host .6 has an ARP row and no port.
		for (int port = 1; port <= 3; port++) {
			SnmpBridgeFdbEntry& row = tables->add<SnmpBridgeFdbEntry>(DiscoveryTable::BridgeFdb, kBridge);
			row.address = mac(port + 2);
			row.port = uint32_t(port);
			row.status = 3;
		}
	}
	std::vector<std::string> networkNames() { return names(kNetworks); }
	size_t count(uint32_t number) { return map(number)->size(); }
	std::vector<Link*> links()
	{
		std::vector<Link*> out;
		for (BaseObject* o = map(kLinks)->next(nullptr); o; o = map(kLinks)->next(o))
			out.push_back(static_cast<Link*>(o));
		return out;
	}
};

TEST_F(PlacementTest, OneBridgeSplitsTheNetworkIntoSegmentsWithNetworksAndLinks)
{
	bridgeRows();
	uint32_t id = added(layer2Run());
	runToTheEnd(id);
	EXPECT_EQ(run(id)->actualNetwork(), ip("127.0.0.0")) << "the local network";
	EXPECT_EQ(run(id)->gatewayAddress(), ip("127.0.0.1"));
	std::vector<std::string> networks = networkNames();
	std::sort(networks.begin(), networks.end());
	// .6 has a MAC no port learnt: it goes to the gateway's segment, found
	// through the first address that has a segment (.3, segment 1).
	EXPECT_EQ(networks, (std::vector<std::string>{"Segment #1", "Segment #2", "Segment #3"}));
	// Hosts .3-.6 each link to their segment; the bridge links through each of its ports.
	EXPECT_EQ(links().size(), 7u);
	// The 7 links are 4 from hosts and 3 from bridge ports. Those made through a port are told
	// apart by masteringType 1.
	size_t throughPorts = 0;
	for (Link* link : links())
		throughPorts += link->masteringType == 1 ? 1 : 0;
	EXPECT_EQ(throughPorts, 3u);
}

TEST_F(PlacementTest, PlacedLinksPollTheirTrafficAsAClientsWould)
{
	bridgeRows();
	for (uint32_t port = 1; port <= 3; port++) {
		SnmpInterface& row = tables->add<SnmpInterface>(DiscoveryTable::Interface, kBridge);
		row.ifIndex = port;
		row.speed = 100000000;
	}
	DiscoverInfo d = layer2Run();
	d.graphLinks = true;
	runToTheEnd(added(d));
	// Counted so that the checks inside the loop can't pass by never being reached: three ports
	// must give three polled links.
	size_t polled = 0;
	for (Link* link : links()) {
		if (link->masteringType != 1)
			continue;
		polled++;
		EXPECT_TRUE(link->history);
		// Inside the loop body this name hides the links() method; the list being walked was made
		// before.
		auto* links = dynamic_cast<SrvLinks*>(map(kLinks));
		ASSERT_NE(links, nullptr);
		const LinkPoll* poll = links->pollOf(link->id);
		EXPECT_TRUE(poll && poll->armed()) << "its traffic poll started when it was added";
	}
	EXPECT_EQ(polled, 3u);
}

TEST_F(PlacementTest, SecondRunAddsNoDuplicateDeviceNetworkOrLink)
{
	bridgeRows();
	uint32_t id = added(layer2Run());
	runToTheEnd(id);
	// Taken after the first run has ended; the next call finds the same run idle and starts it by
	// command.
	size_t devices = count(kDevices), networks = count(kNetworks), links = count(kLinks), elements = count(kElements);
	runToTheEnd(id);
	EXPECT_EQ(count(kDevices), devices);
	EXPECT_EQ(count(kNetworks), networks) << "existing segment networks are reused";
	EXPECT_EQ(count(kLinks), links);
	EXPECT_EQ(count(kElements), elements);
}

TEST_F(PlacementTest, WithoutBridgesDevicesJoinTheNetworkOfTheirInterface)
{
	tables->ip(ip("127.0.0.3"), "127.0.0.3", "255.255.255.0", 4);
	tables->ip(ip("127.0.0.3"), "10.7.0.1", "255.255.255.252", 9);
	DiscoverInfo d = layer2Run();
	d.layer2 = false;
	uint32_t id = added(d);
	runToTheEnd(id);
	EXPECT_EQ(networkNames(), std::vector<std::string>{"Network"}) << "one network: the one of the node's own address";
	Network* network = named<Network>(kNetworks, "Network");
	EXPECT_EQ(network->subnets, (std::vector<uint32_t>{ip("127.0.0.0"), ip("255.255.255.0")}));
	// .3 by its interface (SNMP), .2, .4, .5 and .6 (no address table) by a simple link.
	EXPECT_EQ(links().size(), 5u);
}

TEST_F(PlacementTest, RowOnTheSameInterfaceWidensAnExistingNetwork)
{
	tables->ip(ip("127.0.0.3"), "127.0.0.3", "255.255.255.0", 4);
	// Both rows name interface 4. This one lies in the subnet of the existing network, which ties
	// the interface to it, and the subnet of the other row is then added.
	tables->ip(ip("127.0.0.3"), "127.0.1.3", "255.255.255.0", 4);
	Network existing;
	existing.name = "lab";
	existing.subnets = {ip("127.0.1.0"), ip("255.255.255.0")};
	existing.netMapID = localMap;
	uint32_t networkId = added(kNetworks, existing);
	NetworkMapElement drawn;
	drawn.mapID = localMap;
	drawn.itemType = 1;
	drawn.itemID = networkId;
	// Network and element name each other by id. The network goes in first, the element then
	// carries its id, and the element's id is written back into the network below.
	uint32_t elementId = added(kElements, drawn);
	Network* lab = static_cast<Network*>(map(kNetworks)->find(networkId));
	lab->netMapID = localMap;
	lab->netMapElementID = elementId;
	DiscoverInfo d = layer2Run();
	d.layer2 = false;
	d.addLinks = false;  // hosts without an address table would make a network of the run's own
	uint32_t id = added(d);
	runToTheEnd(id);
	EXPECT_EQ(lab->subnets,
		(std::vector<uint32_t>{ip("127.0.1.0"), ip("255.255.255.0"), ip("127.0.0.0"), ip("255.255.255.0")}));
	EXPECT_EQ(networkNames(), std::vector<std::string>{"lab"}) << "no new network";
}

TEST_F(PlacementTest, LinkTypeIsChosenByTheInterfaceTypeAndSpeed)
{
	while (BaseObject* type = map(kLinkTypes)->next(nullptr))
		map(kLinkTypes)->removeObj(type);
	// Of the types that fit the interface type, the fastest one not above the interface's speed is
	// expected, and the BADID row takes what is left. At 10000000000 both type 6 rows fit and
	// 1000000000 wins; at 10000000 neither fits, so it is "any slow"; type 71 has no row of its
	// own.
	struct TypeRow {
		const char* name;
		uint32_t snmpType;
		uint64_t snmpSpeed;
	} types[] = {{"fast ether", 6, 1000000000}, {"ether", 6, 100000000}, {"any slow", BADID, 0}};
	for (const TypeRow& t : types) {
		LinkType type;
		type.name = t.name;
		type.snmpType = t.snmpType;
		type.snmpSpeed = t.snmpSpeed;
		added(kLinkTypes, type);
	}
	struct Case {
		uint32_t ifType;
		uint64_t speed;
		const char* chosen;
	} cases[] = {
		{6, 100000000, "ether"},
		{6, 10000000000ull, "fast ether"},
		{6, 10000000, "any slow"},
		{71, 100000000, "any slow"},
	};
	for (const Case& c : cases) {
		// Links and map elements go before the networks and devices they refer to.
		for (uint32_t n : {kLinks, kElements, kNetworks, kDevices})
			while (BaseObject* o = map(n)->next(nullptr))
				map(n)->removeObj(o);
		tables->rows.clear();
		tables->ip(ip("127.0.0.3"), "127.0.0.3", "255.255.255.0", 4);
		SnmpInterface& iface = tables->add<SnmpInterface>(DiscoveryTable::Interface, ip("127.0.0.3"));
		iface.ifIndex = 4;
		iface.type = c.ifType;
		iface.speed = c.speed;
		DiscoverInfo d = layer2Run();
		d.layer2 = false;
		// Runs of earlier cases are not among the maps emptied above, so each case gives its run a
		// name of its own, such as "ether100000000".
		d.name = c.chosen + std::to_string(c.speed);
		uint32_t id = added(d);
		runToTheEnd(id);
		Link* snmp = nullptr;
		for (Link* link : links())
			if (link->masterInterface == 4)
				snmp = link;
		ASSERT_NE(snmp, nullptr) << c.chosen;
		EXPECT_EQ(map(kLinkTypes)->find(snmp->typeID)->name, c.chosen) << c.ifType << " " << c.speed;
		for (Link* link : links()) {
			if (link != snmp) {
				EXPECT_EQ(map(kLinkTypes)->find(link->typeID)->name, "any slow") << "no interface: any type";
			}
		}
	}
}

TEST_F(PlacementTest, PppTunnelLeadsToAHopDiscoveryLinkedToTheRouter)
{
	const uint32_t router = ip("127.0.0.3");
	tables->ip(router, "127.0.0.3", "255.255.255.0", 1);
	// The mask leaves just this one address, so the far end can't be read from the subnet; the
	// route's destination names it. Address, route and interface rows are joined by index 7.
	tables->ip(router, "127.0.9.1", "255.255.255.255", 7);
	SnmpRoute& route = tables->add<SnmpRoute>(DiscoveryTable::Route, router);
	route.ifIndex = 7;
	route.nextHop = ip("127.0.9.1");
	route.dest = ip("127.0.9.2");
	SnmpInterface& tunnel = tables->add<SnmpInterface>(DiscoveryTable::Interface, router);
	tunnel.ifIndex = 7;
	tunnel.type = 23;
	DiscoverInfo d = layer2Run();
	d.ppp = true;
	// One hop is allowed, and the run started for the far end is left with 0, so it can't lead any
	// further.
	d.hops = 1;
	// With a single run at a time, the hop's run has to wait until the first one is over.
	d.maxSimultaneous = 1;
	// The router's own network is the range: only the tunnel is left to follow.
	d.scanNetworks = {ip("127.0.0.0"), ip("127.0.0.255")};
	mapCommand(kDiscoverCommandStart, d);
	ASSERT_EQ(runs().size(), 1u);
	clock.advance(100);
	answer(Asked::Echo, router, echoAnswered());
	answer(Asked::Management, 0, zt::failedMsg("refused"));
	// Waits up to 80 seconds for the far end's run. The loop also ends when no run is scanning,
	// which keeps [0] in range; the size check after it tells that case from success.
	for (int s = 0; s < 80 && !scanningRuns().empty() && scanningRuns()[0]->network.first != ip("127.0.9.2"); s++)
		seconds(1);
	ASSERT_EQ(scanningRuns().size(), 1u);
	DiscoverInfoWork* hop = scanningRuns()[0];
	EXPECT_EQ(hop->network.first, ip("127.0.9.2"));
	EXPECT_EQ(hop->network.second, ip("127.0.9.2"));
	EXPECT_EQ(hop->hops, 0u);
	answer(Asked::Echo, ip("127.0.9.2"), echoAnswered());
	answer(Asked::Management, 0, zt::failedMsg("refused"));
	seconds(10);
	EXPECT_TRUE(scanningRuns().empty());
	Link* ppp = nullptr;
	for (Link* link : links())
		if (link->masterInterface == 7)
			ppp = link;
	ASSERT_NE(ppp, nullptr) << "the router is linked to the far end through its tunnel";
	EXPECT_EQ(map(kDevices)->find(ppp->masterDevice)->name, "127.0.0.3");
}

}  // namespace
}  // namespace discoverytest
