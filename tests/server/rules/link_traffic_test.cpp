// The traffic of mastered links: polled from a device's SNMP interface row or
// over a router's management link (a fake one here), recorded as bit rates
// in the link's two traffic sources, and shown on the link's map element.
#include <gtest/gtest.h>

#include "base/schema/device_types.h"
#include "platform/courier/lstream.h"
#include "server/datasource/data_sources.h"
#include "server/db/database.h"
#include "server/link/request_channel.h"
#include "server/rules/link_rules.h"
#include "server/rules/network_map_element_rules.h"
#include "tests/server/link/fake_connection.h"
#include "tests/server/rules/rules_fixture.h"
#include "tests/support/test_root.h"

namespace rulestest {
namespace {

using zt::message;

constexpr uint32_t kSnmp = 1, kTalmor = 2;  // MasteringTypeEnum
constexpr uint32_t kIfIndex = 2;

// The server's maps with their Data Sources charted into a real database.
class TrafficHooks : public ServerHooks {
public:
	AMsgMap* replaceMap(uint32_t typeNumber) override
	{
		if (typeNumber == kDataSources)
			return new SrvDataSources(*charts);
		return ServerHooks::replaceMap(typeNumber);
	}
	ChartManager* charts = nullptr;
};

class LinkTrafficTest : public RulesTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(database.open(root.path()));
		charts = new ChartManager(database, 0, zt::getRunner());
		trafficHooks.charts = charts.get();
		ids = std::make_unique<zt::Allocator>(kFirstSharedId, kLastSharedId);
		MapServices services = mapServices;
		services.sharedIds = ids.get();
		::testing::internal::CaptureStdout();  // the parser's self-test line
		catalogue = std::make_unique<MapCatalogue>(&looper, &trafficHooks, services);
		catalogue->loadAll();
		::testing::internal::GetCapturedStdout();
		links().setSnmpRowRequest([this](const Device& device, uint32_t ifIndex, auto done) {
			snmpAsked.push_back({device.id, ifIndex});
			snmpAnswer = done;
			return ref<RefObject>(new RefObject);
		});
		links().setRouterChannels([this](uint32_t deviceId) { return deviceId == routerId ? channel.get() : nullptr; });
		ref<Device> device(new Device);
		device->name = "core";
		device->addresses = {0x0100007f};
		deviceId = map(kDevices)->add(device.get());
	}
	void TearDown() override
	{
		stopServer();
		charts = nullptr;
	}

	SrvLinks& links() { return *static_cast<SrvLinks*>(map(kLinks)); }
	// id: the one the client asks for, BADID for a new one.
	uint32_t addLink(uint32_t mastering, bool history = true, uint32_t master = BADID, uint32_t id = BADID)
	{
		ref<Link> link(new Link);
		link->id = id;
		link->masteringType = mastering;
		link->masterDevice = master == BADID ? deviceId : master;
		link->masterInterface = kIfIndex;
		link->history = history;
		message add;
		link->save(add, MASK_CLIENT);
		if (id == BADID)
			add.remove(zt::OBJ_ID);
		message reply = looper.call({kLinks}, zt::CMD_ADDOBJ, add);
		EXPECT_EQ(zt::getError(reply), 0u) << zt::getErrorText(reply);
		return reply.get<uint32_t>(zt::OBJ_ID);
	}
	message setLink(uint32_t id, message set)
	{
		set.insert(zt::OBJ_ID, id);
		return looper.call({kLinks}, zt::CMD_SETOBJ, set);
	}
	// A map element drawing the link, added as a client adds it.
	uint32_t addLinkElement(uint32_t linkId)
	{
		ref<NetworkMapElement> line(new NetworkMapElement);
		line->mapID = first<NetworkMap>(kNetMaps)->id;
		line->type = 1;  // ElementTypeEnum link
		line->linkID = linkId;
		message add;
		line->save(add, MASK_CLIENT);
		add.remove(zt::OBJ_ID);
		return looper.call({kElements}, zt::CMD_ADDOBJ, add).get<uint32_t>(zt::OBJ_ID);
	}
	Link* link(uint32_t id) { return static_cast<Link*>(map(kLinks)->find(id)); }
	message removeLink(uint32_t id)
	{
		message remove;
		remove.insert(zt::OBJ_ID, id);
		return looper.call({kLinks}, zt::CMD_REMOVEOBJ, remove);
	}
	// The link element, once the poll read ether1 sending at a quarter of
	// its speed, shows the interface and that usage.
	void expectShowsTheInterfaceRead(uint32_t element)
	{
		answerSnmp(1000, 0);
		clock.advance(0);
		auto* drawn = static_cast<NetworkMapElement*>(map(kElements)->find(element));
		ASSERT_NE(drawn, nullptr);
		EXPECT_EQ(drawn->label, "ether1");
		EXPECT_EQ(drawn->linkUsage, 25u);
	}
	// The SNMP refresher's answer to the last poll: one row with these counters.
	void answerSnmp(uint32_t outOctets, uint32_t inOctets)
	{
		ref<SnmpInterface> row(new SnmpInterface);
		row->name = "ether1";
		row->outOctets = outOctets;
		row->inOctets = inOctets;
		row->speed = 1000;
		row->outOctetsRate = 250;
		snmpAnswer({ref<SnmpObject>(row.get())});
	}
	DataSourceWork* source(uint32_t id) { return static_cast<SrvDataSources*>(map(kDataSources))->work(id); }

	wardex::test::TestRoot root;
	zt::LogCapture log;  // the database's own lines
	ServerDatabase database;
	ref<ChartManager> charts;
	TrafficHooks trafficHooks;
	std::vector<std::pair<uint32_t, uint32_t>> snmpAsked;  // (device, ifIndex)
	std::function<void(const LinkPollHost::Rows&)> snmpAnswer;
	ref<wardex::test::FakeConnection> router{new wardex::test::FakeConnection};
	ref<RequestChannel> channel{new RequestChannel(router)};
	uint32_t deviceId = BADID, routerId = BADID;
};

// Two polls 10 s apart (the configuration's interval) with 1000 and 126000
// octets sent record 0 and then 100000 bit/s.
TEST_F(LinkTrafficTest, AnSnmpLinkRecordsTheBitRateOfItsInterface)
{
	const uint32_t id = addLink(kSnmp);
	ASSERT_EQ(snmpAsked.size(), 1u) << "a new mastered link polls at once";
	EXPECT_EQ(snmpAsked.back(), std::make_pair(deviceId, kIfIndex));
	DataSourceWork* tx = source(link(id)->txDataSourceID);
	DataSourceWork* rx = source(link(id)->rxDataSourceID);
	ASSERT_TRUE(tx && rx);
	answerSnmp(1000, 500);
	EXPECT_EQ(tx->lastValue, "0");
	clock.advance(10000);
	ASSERT_EQ(snmpAsked.size(), 2u);
	answerSnmp(126000, 1750);
	EXPECT_EQ(tx->lastValue, "100000");
	EXPECT_EQ(rx->lastValue, "1000");
	EXPECT_EQ(tx->name, "ether1 @ core tx");
	EXPECT_EQ(rx->name, "ether1 @ core rx");
	EXPECT_EQ(tx->unit, "bit/s");
}

TEST_F(LinkTrafficTest, AWrappedCounterCountsWhatPassedTheTop)
{
	const uint32_t id = addLink(kSnmp);
	answerSnmp(UINT32_MAX - 1295, 0);
	clock.advance(10000);
	answerSnmp(UINT32_MAX - 295, 0);
	clock.advance(10000);
	answerSnmp(200, 0);
	EXPECT_EQ(source(link(id)->txDataSourceID)->lastValue, std::to_string(496 * 8 / 10));
}

TEST_F(LinkTrafficTest, ARouterLinkReadsTheRoutersInterfaceOverItsManagementLink)
{
	ref<Device> routerDevice(new Device);
	routerDevice->name = "gw";
	routerId = map(kDevices)->add(routerDevice.get());
	const uint32_t id = addLink(kTalmor, true, routerId);
	ASSERT_EQ(router->sent.size(), 1u);
	const message& asked = router->sent.back();
	EXPECT_EQ(asked.get<std::vector<uint32_t>>(zt::SYS_TO), (std::vector<uint32_t>{20, 0}));
	EXPECT_EQ(asked.get<uint32_t>(zt::SYS_COMMAND), zt::CMD_GETOBJ);
	EXPECT_EQ(asked.get<uint32_t>(zt::OBJ_ID), kIfIndex);
	auto counters = [](uint64_t out, uint64_t in) {
		message m;
		m.insert(zt::OBJ_NAME, std::string("wan"));
		m.insert(0x100fd, out);  // the interface's 64-bit byte counters
		m.insert(0x100fc, in);
		return m;
	};
	router->answerLast(counters(uint64_t(1) << 40, 0));
	clock.advance(10000);
	ASSERT_EQ(router->sent.size(), 2u);
	router->answerLast(counters((uint64_t(1) << 40) + 12500, 2500));
	DataSourceWork* tx = source(link(id)->txDataSourceID);
	EXPECT_EQ(tx->lastValue, "10000");
	EXPECT_EQ(source(link(id)->rxDataSourceID)->lastValue, "2000");
	EXPECT_EQ(tx->name, "wan @ gw tx");
}

TEST_F(LinkTrafficTest, ARouterWithoutAnOpenLinkIsNotAskedButPolledAgain)
{
	const uint32_t id = addLink(kTalmor);  // the device has no management link
	EXPECT_TRUE(router->sent.empty());
	ASSERT_NE(links().pollOf(id), nullptr);
	EXPECT_TRUE(links().pollOf(id)->armed());
	EXPECT_FALSE(links().linkInterface(id)->router);
}

TEST_F(LinkTrafficTest, ASimpleLinkIsNotPolledUntilItIsMastered)
{
	const uint32_t id = addLink(0);
	EXPECT_TRUE(snmpAsked.empty());
	EXPECT_FALSE(link(id)->history) << "a simple link keeps no history";
	clock.advance(60000);
	EXPECT_TRUE(snmpAsked.empty());
	message set;
	set.insert(key(TypeIndex::Link, "masteringType"), kSnmp);
	ASSERT_EQ(zt::getError(setLink(id, set)), 0u);
	EXPECT_EQ(snmpAsked.size(), 1u) << "polled at once";
}

TEST_F(LinkTrafficTest, HistoryOffRemovesBothTrafficSources)
{
	const uint32_t id = addLink(kSnmp);
	const uint32_t tx = link(id)->txDataSourceID, rx = link(id)->rxDataSourceID;
	ASSERT_TRUE(source(tx) && source(rx));
	message set;
	set.insert(key(TypeIndex::Link, "history"), false);
	set.insert(key(TypeIndex::Link, "txDataSourceID"), uint32_t(12345));  // not the client's to set
	ASSERT_EQ(zt::getError(setLink(id, set)), 0u);
	EXPECT_EQ(source(tx), nullptr);
	EXPECT_EQ(source(rx), nullptr);
	EXPECT_EQ(link(id)->txDataSourceID, BADID);
	message on;
	on.insert(key(TypeIndex::Link, "history"), true);
	ASSERT_EQ(zt::getError(setLink(id, on)), 0u);
	EXPECT_NE(source(link(id)->txDataSourceID), nullptr);
}

TEST_F(LinkTrafficTest, RemovingALinkTakesItsSourcesAndElement)
{
	const uint32_t id = addLink(kSnmp);
	const uint32_t tx = link(id)->txDataSourceID;
	const uint32_t element = addLinkElement(id);
	ASSERT_EQ(zt::getError(removeLink(id)), 0u);
	EXPECT_EQ(source(tx), nullptr);
	EXPECT_EQ(map(kElements)->find(element), nullptr);
	EXPECT_EQ(links().pollOf(id), nullptr);
}

// A link element drawn before its Link came belongs to the Link from the
// Link's add on: it shows the interface read, and goes with the Link.
TEST_F(LinkTrafficTest, ALinkAddedAfterItsElementTakesItOn)
{
	config()->mapLinkLabel = "[Interface.Name]";
	// An id that names nothing: that of a link that came and went.
	const uint32_t id = addLink(kSnmp);
	ASSERT_EQ(zt::getError(removeLink(id)), 0u);
	const uint32_t element = addLinkElement(id);
	ASSERT_NE(map(kElements)->find(element), nullptr);

	ASSERT_EQ(addLink(kSnmp, true, BADID, id), id);
	expectShowsTheInterfaceRead(element);
	ASSERT_EQ(zt::getError(removeLink(id)), 0u);
	EXPECT_EQ(map(kElements)->find(element), nullptr) << "the element went with its Link";
}

// The element's label shows the interface the poll read, and its usage the
// busier direction over the interface's speed.
TEST_F(LinkTrafficTest, TheLinkElementShowsTheInterfaceRead)
{
	config()->mapLinkLabel = "[Interface.Name]";
	expectShowsTheInterfaceRead(addLinkElement(addLink(kSnmp)));
}

}  // namespace
}  // namespace rulestest
