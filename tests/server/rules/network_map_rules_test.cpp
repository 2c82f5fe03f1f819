// The rules of the Network Maps map and of what leaves with a map or a
// device: unique names, labels and probe settings that follow a change,
// the elements, submap elements and discoveries of a removed map, the
// elements of a removed device, and one link between two elements.
#include <gtest/gtest.h>

#include "base/schema/device_types.h"
#include "server/monitor/service_work.h"
#include "server/netmap/element_placement.h"
#include "server/rules/network_map_element_rules.h"
#include "tests/server/rules/rules_fixture.h"

namespace rulestest {
namespace {

using zt::message;

// Most changes here go in as client requests: item() and line() build elements, added() sends an
// object and expects success, while request() hands back the raw reply for cases that should be
// refused. Some networks, devices and discoveries are added straight to their maps, as they only
// set the scene.
class NetworkMapRulesTest : public RulesTest {
protected:
	void SetUp() override
	{
		::testing::internal::CaptureStdout();  // the parser's self-test line
		start();
		::testing::internal::GetCapturedStdout();
		local = named<NetworkMap>(kNetMaps, "Local")->id;
		ref<Device> device(static_cast<Device*>(map(kDevices)->newObject()));  // as the server runs it
		device->name = "dev1";
		deviceId = map(kDevices)->add(device.get());
	}
	// Saving also writes the object's own id, so it is taken out and put back only when the caller
	// names one. An add therefore asks for no particular id.
	message request(uint32_t number, uint32_t command, BaseObject&& object, uint32_t id = BADID)
	{
		message fields;
		object.save(fields, MASK_CLIENT);
		fields.remove(zt::OBJ_ID);
		if (id != BADID)
			fields.insert(zt::OBJ_ID, id);
		return call(number, command, fields);
	}
	// The check is an EXPECT because a fatal assertion cannot be used in a function that returns a
	// value; after a failed add the test goes on with whatever id the reply holds.
	uint32_t added(uint32_t number, BaseObject&& object)
	{
		message reply = request(number, zt::CMD_ADDOBJ, std::move(object));
		EXPECT_EQ(zt::getError(reply), 0u) << zt::getErrorText(reply);
		return reply.get<uint32_t>(zt::OBJ_ID);
	}
	uint32_t addMap(const std::string& name)
	{
		NetworkMap m;
		m.name = name;
		return added(kNetMaps, std::move(m));
	}
	// The one coordinate serves for both x and y, so elements given different values lie apart on
	// a diagonal.
	NetworkMapElement item(uint32_t mapId, uint32_t itemType, uint32_t itemId, uint32_t x = 50)
	{
		NetworkMapElement e;
		e.mapID = mapId;
		e.itemType = itemType;
		e.itemID = itemId;
		e.itemX = e.itemY = x;
		return e;
	}
	// The ends are ids of elements, not of the devices or networks those elements draw.
	NetworkMapElement line(uint32_t mapId, uint32_t type, uint32_t from, uint32_t to)
	{
		NetworkMapElement e;
		e.mapID = mapId;
		e.type = type;
		e.linkFrom = from;
		e.linkTo = to;
		return e;
	}
	// Only the id and what fill inserts are sent, so a test changes just the fields it names.
	message setMap(uint32_t id, const std::function<void(message&)>& fill)
	{
		message m;
		m.insert(zt::OBJ_ID, id);
		fill(m);
		return call(kNetMaps, zt::CMD_SETOBJ, m);
	}
	message remove(uint32_t number, uint32_t id)
	{
		message m;
		m.insert(zt::OBJ_ID, id);
		return call(number, zt::CMD_REMOVEOBJ, m);
	}
	bool has(uint32_t number, uint32_t id) { return map(number)->find(id) != nullptr; }
	NetworkMapElement* element(uint32_t id) { return static_cast<NetworkMapElement*>(map(kElements)->find(id)); }

	uint32_t local = BADID, deviceId = BADID;
};

TEST_F(NetworkMapRulesTest, AMapCannotTakeTheNameOfAnother)
{
	const uint32_t lab = addMap("lab");
	// The request itself is refused, and the name read back afterwards shows that nothing of it
	// was applied.
	message taken = setMap(lab, [](message& m) { m.insert(zt::OBJ_NAME, std::string("Local")); });
	EXPECT_EQ(zt::getErrorText(taken), "already have object with such name");
	EXPECT_EQ(map(kNetMaps)->find(lab)->name, "lab");
	EXPECT_EQ(zt::getError(setMap(lab, [](message& m) { m.insert(zt::OBJ_NAME, std::string("lab 2")); })), 0u);
	EXPECT_EQ(zt::getError(setMap(lab, [](message& m) { m.insert(zt::OBJ_NAME, std::string("lab 2")); })), 0u)
		<< "its own name again";
}

TEST_F(NetworkMapRulesTest, TheMapsLabelsFollowItsChange)
{
	ref<Network> network(new Network);
	network->name = "lan";
	const uint32_t networkId = map(kNetworks)->add(network.get());
	config()->mapNetworkLabel = "[Network.Name]";
	const uint32_t shown = added(kElements, item(local, kNetworkItem, networkId));
	// The label holds a variable but no expression, so it is there without advancing the clock.
	EXPECT_EQ(element(shown)->label, "lan");
	ASSERT_EQ(zt::getError(setMap(local,
				  [](message& m) {
					  // The map's own label takes the place of the configuration's only together
					  // with this switch, so both fields go in one request.
					  m.insert(key(TypeIndex::NetworkMap, "useNetworkLabel"), true);
					  m.insert(key(TypeIndex::NetworkMap, "networkLabel"), std::string("net [Network.Name]"));
				  })),
		0u);
	EXPECT_EQ(element(shown)->label, "net lan");
}

TEST_F(NetworkMapRulesTest, TheConfigurationsLabelsReachEveryMap)
{
	ref<Network> network(new Network);
	network->name = "lan";
	const uint32_t networkId = map(kNetworks)->add(network.get());
	// The element lies on a newly added map rather than on Local, so the configuration's change
	// has to reach beyond the map that was there from the start.
	const uint32_t shown = added(kElements, item(addMap("lab"), kNetworkItem, networkId));
	message m;
	m.insert(zt::OBJ_ID, config()->id);
	m.insert(key(TypeIndex::ServerConfiguration, "mapNetworkLabel"), std::string("<[Network.Name]>"));
	ASSERT_EQ(zt::getError(call(kServerConfigurationType, zt::CMD_SETOBJ, m)), 0u);
	EXPECT_EQ(element(shown)->label, "<lan>");
}

TEST_F(NetworkMapRulesTest, ChangingTheProbeIntervalReachesTheServicesOfItsDevices)
{
	Service service;
	service.deviceID = deviceId;
	service.probeID = map(kProbes)->next(nullptr)->id;
	const uint32_t serviceId = added(kServices, std::move(service));
	// This element is what ties the device to the map; the interval set on the map reaches the
	// service through it.
	added(kElements, item(local, kDeviceItem, deviceId));
	ASSERT_EQ(
		zt::getError(setMap(local, [](message& m) { m.insert(key(TypeIndex::NetworkMap, "probeInterval"), 77u); })),
		0u);
	// The cast checks that the services map made its own working kind of object for the add, since
	// the effective interval is kept there and not among the fields sent.
	auto* work = dynamic_cast<ServiceWork*>(map(kServices)->find(serviceId));
	ASSERT_NE(work, nullptr);
	EXPECT_EQ(work->effectiveInterval, 77u);
}

TEST_F(NetworkMapRulesTest, RemovingAMapTakesItsElementsSubmapsAndDiscoveries)
{
	const uint32_t lab = addMap("lab");
	const uint32_t device = added(kElements, item(lab, kDeviceItem, deviceId));
	const uint32_t shape = added(kElements, item(lab, kStaticItem, BADID, 200));
	// This element lies on Local but draws lab, so it must go although its own map stays.
	const uint32_t submap = added(kElements, item(local, kSubmapItem, lab));
	// The control: it shares Local with the submap element and has nothing to do with lab, so it
	// must outlast the removal.
	const uint32_t other = added(kElements, item(local, kStaticItem, BADID, 300));
	// Made by its map, as a client's add is: the map's runs hang on its own kind.
	ref<DiscoverInfo> discovery(static_cast<DiscoverInfo*>(map(kDiscoverInfos)->newObject()));
	ASSERT_NE(discovery, nullptr);
	discovery->netMapID = lab;
	const uint32_t discoveryId = map(kDiscoverInfos)->add(discovery.get());
	ASSERT_EQ(zt::getError(remove(kNetMaps, lab)), 0u);
	EXPECT_FALSE(has(kNetMaps, lab));
	for (uint32_t gone : {device, shape, submap})
		EXPECT_FALSE(has(kElements, gone)) << gone;
	EXPECT_TRUE(has(kElements, other));
	EXPECT_FALSE(has(kDiscoverInfos, discoveryId));
	// The device's only element lay on the removed map, so the removal runs on from map to element
	// to device.
	EXPECT_FALSE(has(kDevices, deviceId)) << "its element drew it";
}

TEST_F(NetworkMapRulesTest, RemovingADeviceDirectlyTakesItsElements)
{
	const uint32_t lab = addMap("lab");
	const uint32_t onLocal = added(kElements, item(local, kDeviceItem, deviceId));
	const uint32_t onLab = added(kElements, item(lab, kDeviceItem, deviceId));
	const uint32_t shape = added(kElements, item(local, kStaticItem, BADID, 200));
	// The link has one end on an element that will go and one on an element that stays. It must
	// leave with the first, while the shape at its other end remains.
	const uint32_t joined = added(kElements, line(local, kLinkElement, onLocal, shape));
	// The count is checked to be 1 beforehand, so that the 0 expected after the removal proves it
	// was taken down. A map that is not found gives 0 here and fails the test instead of crashing
	// it.
	ASSERT_EQ(map(kNetMaps)->find(lab) ? static_cast<NetworkMap*>(map(kNetMaps)->find(lab))->devicesCount : 0, 1u);
	ASSERT_EQ(zt::getError(remove(kDevices, deviceId)), 0u);
	for (uint32_t gone : {onLocal, onLab, joined})
		EXPECT_FALSE(has(kElements, gone)) << gone;
	EXPECT_TRUE(has(kElements, shape));
	EXPECT_EQ(static_cast<NetworkMap*>(map(kNetMaps)->find(lab))->devicesCount, 0u);
	EXPECT_EQ(static_cast<NetworkMap*>(map(kNetMaps)->find(local))->devicesCount, 0u);
}

TEST_F(NetworkMapRulesTest, ANetworkAndTheElementThatDrawsItGoTogether)
{
	std::vector<uint32_t> networks, shown;
	for (const char* name : {"lan", "wan"}) {
		ref<Network> network(new Network);
		network->name = name;
		networks.push_back(map(kNetworks)->add(network.get()));
		// The position is worked out before the push, when shown holds 0 and then 1 entries, so
		// the two elements lie at 100 and 200.
		shown.push_back(
			added(kElements, item(local, kNetworkItem, networks.back(), 100 + 100 * uint32_t(shown.size()))));
	}
	// The first network is removed itself and takes its element along; the second goes the other
	// way round, by removing the element that draws it.
	ASSERT_EQ(zt::getError(remove(kNetworks, networks[0])), 0u);
	EXPECT_FALSE(has(kNetworks, networks[0]));
	EXPECT_FALSE(has(kElements, shown[0]));
	ASSERT_EQ(zt::getError(remove(kElements, shown[1])), 0u);
	EXPECT_FALSE(has(kElements, shown[1]));
	EXPECT_FALSE(has(kNetworks, networks[1]));
}

TEST_F(NetworkMapRulesTest, TwoElementsAreJoinedByOneLinkAtMost)
{
	const uint32_t a = added(kElements, item(local, kStaticItem, BADID, 100));
	const uint32_t b = added(kElements, item(local, kStaticItem, BADID, 300));
	added(kElements, line(local, kLinkElement, a, b));
	struct Case {
		uint32_t type, from, to;
		const char* error;
	};
	// The pair counts without regard to direction, so b to a is refused like a to b. A dependency
	// between the same two elements is no link in this sense and is accepted, which shows as an
	// empty error text.
	const Case cases[] = {
		{kLinkElement, a, b, "no more than one link between same elements"},
		{kLinkElement, b, a, "no more than one link between same elements"},
		{kDependencyElement, a, b, ""},
	};
	for (const Case& c : cases)
		EXPECT_EQ(zt::getErrorText(request(kElements, zt::CMD_ADDOBJ, line(local, c.type, c.from, c.to))), c.error)
			<< c.type << " " << c.from << "->" << c.to;
}

}  // namespace
}  // namespace rulestest
