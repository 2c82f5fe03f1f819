// The texts of the built-in functions and of the default labels and tooltips
// for a device that has only some of the MIBs they read, as a client sees
// them through ztc against courierd, talmord, wardex and a real snmpd on
// loopback that serves the interfaces table and nothing else: no error text,
// no made-up values, nothing for the data the device does not have.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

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

class BuiltinTextsTest : public MonitoringFixture {
protected:
	void SetUp() override
	{
		MonitoringFixture::SetUp();
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_TRUE(agent.start(root(), "", snmptest::TestAgent::kInterfacesOnly));
		SnmpProfile profile;
		profile.name = "interfaces only";
		profile.version = 1;  // v2c
		profile.port = agent.port;
		profile.community = snmptest::TestAgent::kCommunity;
		Device d;
		d.name = "agent";
		d.addresses = {inet_addr("127.0.0.1")};
		d.snmpProfileID = added(kSnmpProfiles, profile);
		device = added(kDevices, d);
		ASSERT_NE(device, BADID);
		NetworkMap m;
		m.name = "m";
		netMap = added(kNetMaps, m);
		ASSERT_NE(netMap, BADID);
	}
	uint32_t deviceElement() { return drawDevice(device, netMap); }
	std::string tooltip(uint32_t element)
	{
		ZtcResult shown = ztc({kElements, "--cmd", "20", "{" + u32Field(zt::OBJ_ID, element) + "}"});
		EXPECT_EQ(shown.status, 0) << shown.out;
		return shown.reply.get<std::string>(zt::OBJ_NAME);
	}
	std::string label(uint32_t element)
	{
		return get(kElements, element).get<std::string>(key(TypeIndex::NetworkMapElement, "label"));
	}
	void configure(const char* field, const std::string& text)
	{
		ZtcResult r = ztc(
			{kConfig, "--cmd", "0xfe000e", "{" + strField(key(TypeIndex::ServerConfiguration, field), text) + "}"});
		EXPECT_EQ(r.status, 0) << r.out;
	}
	// The agent's loopback interface index; 0 when it lists none.
	uint32_t loopback()
	{
		for (const std::string& shown : agent.interfaceNames())
			if (shown.rfind("lo (", 0) == 0)
				return uint32_t(std::stoul(shown.substr(4)));
		return 0;
	}

	snmptest::TestAgent agent;
	uint32_t device = BADID;
	uint32_t netMap = BADID;
};

TEST_F(BuiltinTextsTest, AMasteredLinksDefaultLabelShowsItsTwoRatesOnly)
{
	const uint32_t ifIndex = loopback();
	ASSERT_NE(ifIndex, 0u) << "the agent lists no loopback interface";
	refreshLabelsEachSecond();
	ASSERT_FALSE(HasFatalFailure());
	Link l;
	l.masteringType = kSnmpMastered;
	l.masterDevice = device;
	l.masterInterface = ifIndex;
	NetworkMapElement line;
	line.mapID = netMap;
	line.type = kLinkElement;
	line.linkID = added(kLinks, l);
	const uint32_t element = added(kElements, line);
	ASSERT_NE(element, BADID);

	const std::string rate = "[0-9.]+(E\\+[0-9]+)? [kMG]?bps";
	const std::regex shown("Rx: " + rate + "\r\nTx: " + rate);
	std::string text;
	// "?" for the rates until the interface's first poll.
	EXPECT_TRUE(eventually(
		[&] {
			text = label(element);
			return std::regex_match(text, shown);
		},
		20s, 200ms))
		<< text;
}

TEST_F(BuiltinTextsTest, EachBuiltinShowsNothingForMibsTheDeviceLacks)
{
	// The defaults first: the device's name, its addresses, no error text.
	const uint32_t element = deviceElement();
	ASSERT_NE(element, BADID);
	std::string text;
	EXPECT_TRUE(eventually([&] { return (text = label(element)) == "agent\r\n"; }, 20s, 200ms)) << text;
	EXPECT_EQ(tooltip(element), "Device agent ()\r\nIP: 127.0.0.1\r\nMAC: \r\nNotes:\r\n");

	const struct {
		const char* function;
		const char* shown;
	} cases[] = {
		{"cpu_usage_available", "0"},  // a count: no processors
		{"cpu_usage", ""},
		{"cpu_mem_disk", ""},
		{"device_performance", ""},
		{"hdd_size", ""},
		{"hdd_usage", ""},
		{"mem_size", ""},
		{"mem_usage", ""},
		{"virtual_mem_size", ""},
		{"virtual_mem_usage", ""},
		{"snmp_wireless_link_info", ""},
		{"snmp_wireless_link_rx_rate", ""},
		{"snmp_wireless_link_tx_rate", ""},
		{"snmp_uptime", ""},
		{"snmp_description", ""},
		{"snmp_contact", ""},
		{"snmp_name", ""},
		{"snmp_location", ""},
		{"tal_info", ""},
		{"services_info", ""},
	};
	// One tooltip for all: "<name>=[<name>()];" each.
	std::string all;
	for (const auto& c : cases)
		all += std::string(c.function) + "=[" + c.function + "()];";
	configure("mapDeviceTooltip", all);
	const std::string shown = tooltip(element);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.function);
		const std::string start = std::string(c.function) + "=";
		const size_t at = shown.find(start);
		ASSERT_NE(at, std::string::npos) << shown;
		const size_t from = at + start.size();
		EXPECT_EQ(shown.substr(from, shown.find(';', from) - from), c.shown);
	}
}

// Variables are expanded in one pass over the template: a device's name is
// shown as it is, never searched for further variables.
TEST_F(BuiltinTextsTest, ANameHoldingAVariableShowsAsItIs)
{
	const std::string name = "U=[Device.UserName] [Device.Name]";
	zt::message fields;
	fields.insert(zt::OBJ_NAME, name);
	fields.insert(key(TypeIndex::Device, "user"), std::string("admin"));
	ASSERT_EQ(set(kDevices, device, fields).status, 0);
	const uint32_t element = deviceElement();
	ASSERT_NE(element, BADID);
	std::string text;
	EXPECT_TRUE(eventually([&] { return (text = label(element)) == name + "\r\n"; }, 20s, 200ms)) << text;
	text = tooltip(element);
	EXPECT_EQ(text.rfind("Device " + name + " (", 0), 0u) << text;
	EXPECT_EQ(text.find("admin"), std::string::npos) << text;
}

}  // namespace
}  // namespace wardex::test
