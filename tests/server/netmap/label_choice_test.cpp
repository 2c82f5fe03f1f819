// Which template an element's label comes from, how often it is evaluated,
// and how full a link's interface is.
#include "server/netmap/label_choice.h"

#include <gtest/gtest.h>

#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/map_types.h"
#include "base/schema/snmp_types.h"
#include "base/schema/talmor_types.h"
#include "server/netmap/element_placement.h"

namespace {

// A plain fixture without a server: the tests fill these objects and call the choosing functions
// directly. googletest builds a new fixture for each test, so what one test writes into them does
// not reach the next.
class LabelChoiceTest : public ::testing::Test {
protected:
	LabelChoiceTest()
	{
		// The texts all differ, so the string that comes back tells which source the template was
		// taken from.
		config.mapDeviceLabel = "config device";
		config.mapNetworkLabel = "config network";
		config.mapSubmapLabel = "config submap";
		config.mapLinkLabel = "config link";
		map.deviceLabel = "map device";
		map.networkLabel = "map network";
		map.submapLabel = "map submap";
		map.linkLabel = "map link";
		element.name = "own name";
	}
	// The order counts: members are constructed from the top and destroyed from the bottom, so the
	// registry is there before the three objects below and outlasts them.
	Common common;  // the registry the objects' types come from
	ServerConfiguration config;
	NetworkMap map;
	NetworkMapElement element;
};

TEST_F(LabelChoiceTest, TheTemplateFollowsTheElementTheMapAndTheConfiguration)
{
	struct Case {
		const char* name;
		uint32_t type, itemType;
		bool itemUseLabel, mapUsesOwn;
		uint32_t mastering;  // of the held link; 9: none held
		const char* expected;
	};
	const Case cases[] = {
		{"device, configuration's", kItemElement, kDeviceItem, false, false, 9, "config device"},
		{"device, map's own", kItemElement, kDeviceItem, false, true, 9, "map device"},
		{"network, map's own", kItemElement, kNetworkItem, false, true, 9, "map network"},
		{"submap, configuration's", kItemElement, kSubmapItem, false, false, 9, "config submap"},
		{"static shows its name", kItemElement, kStaticItem, false, true, 9, "own name"},
		{"the element's own label wins", kItemElement, kDeviceItem, true, true, 9, "own name"},
		{"a simple link shows nothing", kLinkElement, 0, false, true, 0, ""},
		{"a mastered link, map's own", kLinkElement, 0, false, true, 1, "map link"},
		{"a link element without its link", kLinkElement, 0, false, false, 9, "config link"},
		{"a dependency shows its name", kDependencyElement, 0, false, true, 9, "own name"},
	};
	for (const Case& c : cases) {
		element.type = c.type;
		element.itemType = c.itemType;
		element.itemUseLabel = c.itemUseLabel;
		// All four switches go together, so a case need not say which one its kind of element
		// reads.
		map.useDeviceLabel = map.useNetworkLabel = map.useSubmapLabel = map.useLinkLabel = c.mapUsesOwn;
		Link link;
		link.masteringType = c.mastering;
		// A null link is not the same as a simple one: mastering 0 gives an empty label, a missing
		// link still gives the link template.
		EXPECT_EQ(labelTemplateText(element, &map, c.mastering == 9 ? nullptr : &link, config), c.expected) << c.name;
	}
}

// Intervals are held in seconds and the answer is in milliseconds: {0, 7, 9} skips the element's
// zero, takes the map's 7 and gives 7000.
TEST_F(LabelChoiceTest, TheFirstNonZeroIntervalCountsAndAllZeroMeansTenSeconds)
{
	struct Case {
		uint32_t element, map, config;
		uint32_t expectedMs;
	};
	const Case cases[] = {
		{5, 7, 9, 5000},
		{0, 7, 9, 7000},
		{0, 0, 9, 9000},
		{0, 0, 0, 10000},
	};
	for (const Case& c : cases) {
		element.labelRefreshInterval = c.element;
		map.labelRefreshInterval = c.map;
		config.mapLabelRefreshInterval = c.config;
		EXPECT_EQ(labelRefreshMs(&element, &map, &config), c.expectedMs) << c.element << c.map << c.config;
	}
	EXPECT_EQ(labelRefreshMs(nullptr, nullptr, nullptr), 10000u) << "nothing known";
}

// The speed is looked for in the link, then in its type, then in the interface. The row's busier
// direction is 500, so a type speed of 1000 gives 500 * 100 / 1000 = 50 and a link speed of 2000
// gives 25; the router's 90 over 300 gives 30.
TEST_F(LabelChoiceTest, UsageIsTheBusierDirectionOverTheBestKnownSpeed)
{
	ref<SnmpInterface> row(new SnmpInterface);
	row->inOctetsRate = 500;
	row->outOctetsRate = 200;
	row->speed = 10000;
	ref<TalmorInterface> router(new TalmorInterface);
	router->answRxB = 30;
	router->answTxB = 90;
	router->speedBps = 300;
	struct Case {
		const char* name;
		uint64_t linkSpeed, typeSpeed;
		bool snmp, talmor;
		uint64_t expected;
	};
	const Case cases[] = {
		{"the link type's speed", 0, 1000, true, false, 50},
		{"the interface's own speed", 0, 0, true, false, 5},
		{"the link's speed beats all", 2000, 1000, true, false, 25},
		{"the router's interface", 0, 0, false, true, 30},
		{"the SNMP row replaces the router's", 0, 0, true, true, 5},
		{"no speed known", 0, 0, false, false, 0},
		{"above full speed is not clipped", 1, 0, true, false, 50000},
	};
	for (const Case& c : cases) {
		Link link;
		link.speed = c.linkSpeed;
		LinkType type;
		type.snmpSpeed = c.typeSpeed;
		// New for each case, so a row set for one case does not stay on for the next.
		LinkInterface interface;
		if (c.snmp)
			interface.snmp = row;
		if (c.talmor)
			interface.router = router;
		EXPECT_EQ(linkUsagePercent(link, &type, interface), c.expected) << c.name;
	}
}

}  // namespace
