// A link's traffic as a client sees it, through ztc against courierd,
// talmord, wardex and a real snmpd on loopback: the link's map element
// shows the agent's interface and its traffic sources fill with bit rates.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "server/linktraffic/link_poll.h"
#include "server/netmap/element_placement.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/server/snmp/integration/test_agent.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

class LinkTrafficBlackBox : public MonitoringFixture {
protected:
	void SetUp() override
	{
		MonitoringFixture::SetUp();
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_TRUE(agent.start(root()));
		SnmpProfile profile;
		profile.name = "test agent";
		profile.version = 1;  // v2c
		profile.port = agent.port;
		profile.community = snmptest::TestAgent::kCommunity;
		uint32_t profileId = added(kSnmpProfiles, profile);
		Device d;
		d.name = "agent";
		d.addresses = {inet_addr("127.0.0.1")};
		d.snmpProfileID = profileId;
		device = added(kDevices, d);
		ASSERT_NE(device, BADID);
	}
	// The agent's loopback interface as the server names it ("lo (1)"), and
	// its ifIndex; 0 when it has none.
	uint32_t loopback(std::string& name)
	{
		for (const std::string& shown : agent.interfaceNames())
			if (shown.rfind("lo (", 0) == 0) {
				name = shown;
				return uint32_t(std::stoul(shown.substr(4)));
			}
		return 0;
	}

	snmptest::TestAgent agent;
	uint32_t device = BADID;
};

TEST_F(LinkTrafficBlackBox, ALinksLabelShowsTheTrafficOfTheAgentsInterface)
{
	std::string interface;
	const uint32_t ifIndex = loopback(interface);
	ASSERT_NE(ifIndex, 0u) << "the agent lists no loopback interface";
	zt::message settings;
	settings.insert(key(TypeIndex::ServerConfiguration, "mapLinkLabel"),
		std::string("[Interface.Name] in [Interface.InOctets]"));
	settings.insert(key(TypeIndex::ServerConfiguration, "mapLabelRefreshInterval"), uint32_t(1));
	ZtcResult configured = ztc({kConfig, "--cmd", "0xfe000e", zt::toJson(settings)});
	ASSERT_EQ(configured.status, 0) << configured.out;

	Link l;
	l.masteringType = kSnmpMastered;
	l.masterDevice = device;
	l.masterInterface = ifIndex;
	const uint32_t link = added(kLinks, l);
	ASSERT_NE(link, BADID);
	NetworkMap m;
	m.name = "links";
	const uint32_t netMap = added(kNetMaps, m);
	NetworkMapElement line;
	line.mapID = netMap;
	line.type = kLinkElement;
	line.linkID = link;
	const uint32_t element = added(kElements, line);
	ASSERT_NE(element, BADID);

	const uint32_t labelKey = key(TypeIndex::NetworkMapElement, "label");
	std::string label;
	EXPECT_TRUE(eventually(
		[&] {
			label = get(kElements, element).get<std::string>(labelKey);
			return label.rfind(interface + " in ", 0) == 0 && label != interface + " in 0";
		},
		20s, 200ms))
		<< label;

	// The agent's own answers cross the loopback interface, so its counters move.
	zt::message shown = get(kLinks, link);
	const uint32_t tx = shown.get<uint32_t>(key(TypeIndex::Link, "txDataSourceID"));
	const uint32_t nameKey = zt::OBJ_NAME, lastKey = key(TypeIndex::DataSource, "lastValue");
	zt::message source;
	EXPECT_TRUE(eventually(
		[&] {
			source = get(kDataSources, tx);
			const std::string value = source.get<std::string>(lastKey);
			return !value.empty() && value != "0";
		},
		20s, 200ms))
		<< zt::toJson(source);
	EXPECT_EQ(source.get<std::string>(nameKey), interface + " @ agent tx");
	EXPECT_EQ(source.get<std::string>(key(TypeIndex::DataSource, "unit")), "bit/s");
}

TEST_F(LinkTrafficBlackBox, AMasteredLinksTooltipIsEvaluatedForItsMasterDeviceAndInterface)
{
	std::string interface;
	const uint32_t ifIndex = loopback(interface);
	ASSERT_NE(ifIndex, 0u) << "the agent lists no loopback interface";
	const std::string linkTooltip = R"(Interface [Interface.Name] of [oid("1.3.6.1.2.1.1.5.0")])";
	ASSERT_EQ(ztc({kConfig, "--cmd", "0xfe000e",
					  "{" + strField(key(TypeIndex::ServerConfiguration, "mapLinkTooltip"), linkTooltip) + "}"})
				  .status,
		0);
	NetworkMap m;
	m.name = "links";
	const uint32_t netMap = added(kNetMaps, m);
	// A link element of a link mastered by the agent's loopback, and one of a simple link.
	auto linkElement = [&](uint32_t mastering) {
		Link l;
		l.masteringType = mastering;
		l.masterDevice = mastering == kSnmpMastered ? device : BADID;
		l.masterInterface = mastering == kSnmpMastered ? ifIndex : BADID;
		NetworkMapElement line;
		line.mapID = netMap;
		line.type = kLinkElement;
		line.linkID = added(kLinks, l);
		// No two links join the same two elements.
		line.linkFrom = 1000 + mastering;
		line.linkTo = 2000 + mastering;
		return added(kElements, line);
	};
	const uint32_t mastered = linkElement(kSnmpMastered), simple = linkElement(0);
	auto tooltip = [&](uint32_t element) {
		ZtcResult shown = ztc({kElements, "--cmd", "20", "{" + u32Field(zt::OBJ_ID, element) + "}"});
		EXPECT_EQ(shown.status, 0) << shown.out;
		return shown.reply.get<std::string>(zt::OBJ_NAME);
	};
	const std::string expected = "Interface " + interface + " of " + snmptest::TestAgent::kSysName;
	// The interface is known from the link's first poll on.
	EXPECT_TRUE(eventually([&] { return tooltip(mastered) == expected; }, 20s, 500ms)) << tooltip(mastered);
	EXPECT_EQ(tooltip(simple), "");
}

}  // namespace
}  // namespace wardex::test
