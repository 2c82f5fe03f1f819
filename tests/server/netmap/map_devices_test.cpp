// Device elements on the server's network maps: the map counts the device
// with its status, the device lists the map and the element, a status change
// moves the count, a leaving element gives it back; a restart counts anew.
// An element drawn before its device came counts it from the device's add on.
// New items are placed off each other and on the map's grid.
#include <gtest/gtest.h>

#include "base/schema/device_types.h"
#include "server/netmap/element_placement.h"
#include "server/rules/network_map_element_rules.h"
#include "tests/server/netmap/device_status.h"
#include "tests/server/rules/rules_fixture.h"

namespace rulestest {
namespace {

using zt::message;

using enum wardex::test::DeviceStatus;

// Runs the server's rules on one device, dev1, and the map "Local". Elements come in and go out
// through client commands, while status changes are put straight into the device; the tests then
// compare the map's counters with the lists the device keeps of its maps and elements.
class MapDevicesTest : public RulesTest {
protected:
	void SetUp() override
	{
		start();
		ref<Device> device(static_cast<Device*>(map(kDevices)->newObject()));  // as the server runs it
		device->name = "dev1";
		deviceId = map(kDevices)->add(device.get());
		local = named<NetworkMap>(kNetMaps, "Local");
		// A fatal failure in SetUp keeps the test body from running, so the tests can use local
		// without checking it.
		ASSERT_NE(local, nullptr);
	}

	// Leaving x and y at 0 means that no position is asked for, and the server then picks a grid
	// cell. Tests that compare places or draw several items pass their own.
	message addElement(uint32_t mapId, uint32_t itemType, uint32_t itemId, uint32_t x = 0, uint32_t y = 0)
	{
		NetworkMapElement e;
		e.mapID = mapId;
		e.type = kItemElement;
		e.itemType = itemType;
		e.itemID = itemId;
		e.itemX = x;
		e.itemY = y;
		return addByClient(e);
	}
	message addByClient(NetworkMapElement& e)
	{
		message fields;
		e.save(fields, MASK_CLIENT);
		return call(kElements, zt::CMD_ADDOBJ, fields);
	}
	// For adds that must succeed: reports the server's error text if there is one and hands on the
	// new id. A test that expects a refusal reads the reply itself.
	uint32_t added(message reply)
	{
		EXPECT_FALSE(zt::isError(reply)) << reply.get<std::string>(zt::SYS_ERROR_TEXT);
		return reply.get<uint32_t>(zt::OBJ_ID);
	}
	NetworkMapElement* element(uint32_t id) { return static_cast<NetworkMapElement*>(map(kElements)->find(id)); }
	// Looked up anew at each call, so once the device is removed this gives null and not a stale
	// pointer.
	Device* device() { return static_cast<Device*>(map(kDevices)->find(deviceId)); }
	void remove(uint32_t id)
	{
		message m;
		m.insert(zt::OBJ_ID, id);
		call(kElements, zt::CMD_REMOVEOBJ, m);
	}
	// Does the two steps of a status change: the device's own field first, then the notice to the
	// elements map, which moves the counts. The id must name a device that exists, as the result
	// of find is used unchecked.
	void statusOfDevice(uint32_t status, uint32_t id)
	{
		static_cast<Device*>(map(kDevices)->find(id))->status = status;
		static_cast<SrvNetworkMapElements*>(map(kElements))->deviceStatusChanged(id, status);
	}
	void statusOfDevice(uint32_t status) { statusOfDevice(status, deviceId); }
	// A client's add of a device under that id.
	void addDeviceAs(uint32_t id)
	{
		Device d;
		d.id = id;
		d.name = "dev" + std::to_string(id);
		message fields;
		d.save(fields, MASK_CLIENT);
		// The server has to keep the id asked for; under another one the device would not match an
		// element that already names this id.
		EXPECT_EQ(added(call(kDevices, zt::CMD_ADDOBJ, fields)), id);
	}
	// An id that names nothing: that of a device that came and went.
	uint32_t freedDeviceId()
	{
		ref<Device> passing(static_cast<Device*>(map(kDevices)->newObject()));
		passing->name = "passing";
		uint32_t id = map(kDevices)->add(passing.get());
		message m;
		m.insert(zt::OBJ_ID, id);
		call(kDevices, zt::CMD_REMOVEOBJ, m);
		EXPECT_EQ(map(kDevices)->find(id), nullptr);
		return id;
	}

	uint32_t deviceId = BADID;
	NetworkMap* local = nullptr;
};

TEST_F(MapDevicesTest, AnElementNeedsItsMap)
{
	// The map's id is made up by going 1000 past Local's. The refused add must leave neither a
	// stored element nor a count behind.
	message reply = addElement(local->id + 1000, kDeviceItem, deviceId);
	EXPECT_EQ(reply.get<std::string>(zt::SYS_ERROR_TEXT), kNoNetMapText);
	EXPECT_EQ(map(kElements)->size(), 0u);
	EXPECT_EQ(local->devicesCount, 0u);
}

TEST_F(MapDevicesTest, TheMapCountsTheDeviceAndFollowsItsStatus)
{
	uint32_t id = added(addElement(local->id, kDeviceItem, deviceId));
	EXPECT_EQ(device()->netMapIDs, std::vector<uint32_t>{local->id});
	EXPECT_EQ(device()->netMapElementIDs, std::vector<uint32_t>{id});
	EXPECT_EQ(local->devicesCount, 1u);
	EXPECT_EQ(local->devicesUnknown, 1u);

	// The device began as unknown, so its one count has to leave devicesUnknown and turn up in
	// devicesDown; the total stays at 1.
	statusOfDevice(kDown);
	EXPECT_EQ(local->devicesUnknown, 0u);
	EXPECT_EQ(local->devicesDown, 1u);
	EXPECT_EQ(local->status, kDown);
	statusOfDevice(kUp);
	EXPECT_EQ(local->devicesDown, 0u);
	EXPECT_EQ(local->devicesUp, 1u);
	EXPECT_EQ(local->status, kUp);

	remove(id);
	EXPECT_EQ(local->devicesCount, 0u);
	EXPECT_EQ(local->devicesUp, 0u);
	EXPECT_EQ(local->status, kUnknown);
}

// The device item is one end of a drawn link and its device has a service. Removing that one
// element must take the device, the service, the line and the link behind the line, but leave the
// static item at the other end.
TEST_F(MapDevicesTest, RemovingTheElementRemovesItsDeviceServicesAndLinks)
{
	uint32_t item = added(addElement(local->id, kDeviceItem, deviceId, 100, 100));
	uint32_t other = added(addElement(local->id, kStaticItem, BADID, 300, 100));
	Service service;
	service.deviceID = deviceId;
	// A service needs a probe to run; the first one the server holds will do.
	service.probeID = first<Probe>(kProbes)->id;
	message serviceFields;
	service.save(serviceFields, MASK_CLIENT);
	added(call(kServices, zt::CMD_ADDOBJ, serviceFields));
	AMsgMap* links = map(typeInterface(TypeIndex::Link)->number());
	ref<Link> link(new Link);
	// Put into the server's map directly, since the line below needs the id of an existing link.
	uint32_t linkId = links->add(link.get());
	NetworkMapElement line;
	line.mapID = local->id;
	line.type = kLinkElement;
	line.linkFrom = other;
	line.linkTo = item;
	line.linkID = linkId;
	uint32_t lineId = added(addByClient(line));

	remove(item);
	EXPECT_EQ(map(kDevices)->find(deviceId), nullptr);
	EXPECT_EQ(map(kServices)->size(), 0u);
	EXPECT_EQ(element(lineId), nullptr);
	EXPECT_EQ(links->find(linkId), nullptr);
	EXPECT_NE(element(other), nullptr);
	EXPECT_EQ(local->devicesCount, 0u);
}

// The device goes with the last element that draws it, not with the first one removed: after a
// goes its list still holds b, and after b it is gone.
TEST_F(MapDevicesTest, ADeviceDrawnTwiceStaysUntilItsLastElementGoes)
{
	uint32_t a = added(addElement(local->id, kDeviceItem, deviceId, 100, 100));
	uint32_t b = added(addElement(local->id, kDeviceItem, deviceId, 300, 100));
	remove(a);
	ASSERT_NE(device(), nullptr);
	EXPECT_EQ(device()->netMapElementIDs, std::vector<uint32_t>{b});
	remove(b);
	EXPECT_EQ(device(), nullptr);
}

// Changing itemID takes the element off one device and gives it to the other. Unlike a removal
// this does not delete the device left without elements. The count has to be taken back under the
// old device's status, down, and given again under the new one's, unknown.
TEST_F(MapDevicesTest, AnElementSetToDrawAnotherDeviceMovesItBetweenTheDevicesLists)
{
	ref<Device> second(static_cast<Device*>(map(kDevices)->newObject()));
	second->name = "dev2";
	const uint32_t secondId = map(kDevices)->add(second.get());
	const uint32_t id = added(addElement(local->id, kDeviceItem, deviceId));
	statusOfDevice(kDown);

	message redraw;
	redraw.insert(zt::OBJ_ID, id);
	redraw.insert(key(TypeIndex::NetworkMapElement, "itemID"), secondId);
	ASSERT_FALSE(zt::isError(call(kElements, zt::CMD_SETOBJ, redraw)));
	ASSERT_NE(device(), nullptr) << "the device it drew stays, on no map now";
	EXPECT_TRUE(device()->netMapIDs.empty());
	EXPECT_TRUE(device()->netMapElementIDs.empty());
	EXPECT_EQ(second->netMapIDs, std::vector<uint32_t>{local->id});
	EXPECT_EQ(second->netMapElementIDs, std::vector<uint32_t>{id});
	EXPECT_EQ(local->devicesCount, 1u);
	EXPECT_EQ(local->devicesDown, 0u) << "the down device is counted no more";
	EXPECT_EQ(local->devicesUnknown, 1u);

	// A set onto a map that does not exist is refused and leaves all as it was.
	message nowhere;
	nowhere.insert(zt::OBJ_ID, id);
	nowhere.insert(key(TypeIndex::NetworkMapElement, "mapID"), local->id + 1000);
	EXPECT_EQ(call(kElements, zt::CMD_SETOBJ, nowhere).get<std::string>(zt::SYS_ERROR_TEXT), kNoNetMapText);
	// The refusal has to come before anything is taken back; otherwise the device would have lost
	// its element or the map its count.
	EXPECT_EQ(second->netMapElementIDs, std::vector<uint32_t>{id});
	EXPECT_EQ(local->devicesCount, 1u);
}

// Counts and lists go by element, not by device: one status change moves two counts, and netMapIDs
// holds the same map's id twice.
TEST_F(MapDevicesTest, TwoElementsOfOneDeviceCountItTwice)
{
	added(addElement(local->id, kDeviceItem, deviceId, 100, 100));
	added(addElement(local->id, kDeviceItem, deviceId, 300, 100));
	statusOfDevice(kDown);
	EXPECT_EQ(local->devicesDown, 2u);
	EXPECT_EQ(device()->netMapIDs.size(), 2u);
}

TEST_F(MapDevicesTest, ARestartCountsEveryDeviceOnce)
{
	added(addElement(local->id, kDeviceItem, deviceId));
	restart();
	// The restart builds the server's objects anew, so the pointer taken in SetUp must not be used
	// any more.
	local = named<NetworkMap>(kNetMaps, "Local");
	EXPECT_EQ(local->devicesCount, 1u);
	// One entry, not two: a device must not have its map listed once from before the restart and
	// once more from after it.
	EXPECT_EQ(first<Device>(kDevices)->netMapIDs.size(), 1u);
}

TEST_F(MapDevicesTest, AnElementDrawnBeforeItsDeviceCountsItOnceItComes)
{
	const uint32_t id = freedDeviceId();
	const uint32_t early = added(addElement(local->id, kDeviceItem, id, 100, 100));
	// The element is accepted and stored though its device does not exist, but there is nothing to
	// count yet.
	EXPECT_EQ(local->devicesCount, 0u);

	addDeviceAs(id);
	auto* arrived = static_cast<Device*>(map(kDevices)->find(id));
	ASSERT_NE(arrived, nullptr);
	EXPECT_EQ(arrived->netMapIDs, std::vector<uint32_t>{local->id});
	EXPECT_EQ(arrived->netMapElementIDs, std::vector<uint32_t>{early});
	EXPECT_EQ(local->devicesCount, 1u);
	EXPECT_EQ(local->devicesUnknown, 1u);

	statusOfDevice(kDown, id);
	EXPECT_EQ(local->devicesDown, 1u);
	EXPECT_EQ(local->status, kDown);
	const uint32_t later = added(addElement(local->id, kDeviceItem, id, 300, 100));
	// The new element is counted under the status the device has by now, so it goes straight to
	// devicesDown and not through devicesUnknown.
	EXPECT_EQ(local->devicesDown, 2u);

	remove(early);
	EXPECT_EQ(map(kDevices)->find(id), arrived) << "drawn by the later element still";
	EXPECT_EQ(arrived->netMapElementIDs, std::vector<uint32_t>{later});
	EXPECT_EQ(local->devicesDown, 1u);
	remove(later);
	EXPECT_EQ(map(kDevices)->find(id), nullptr);
	EXPECT_EQ(local->devicesCount, 0u);
	EXPECT_EQ(local->devicesDown, 0u);
	EXPECT_EQ(local->status, kUnknown);
}

// The removal starts from the device here, not from the element. It must find the element that was
// drawn first, which works only if the device's arrival put that element on its list.
TEST_F(MapDevicesTest, ADeviceThatCameAfterItsElementTakesItAlongWhenItLeaves)
{
	const uint32_t id = freedDeviceId();
	const uint32_t early = added(addElement(local->id, kDeviceItem, id));
	addDeviceAs(id);
	statusOfDevice(kDown, id);

	message m;
	m.insert(zt::OBJ_ID, id);
	EXPECT_FALSE(zt::isError(call(kDevices, zt::CMD_REMOVEOBJ, m)));
	EXPECT_EQ(element(early), nullptr);
	EXPECT_EQ(map(kDevices)->find(id), nullptr);
	EXPECT_EQ(local->devicesCount, 0u);
	EXPECT_EQ(local->devicesDown, 0u);
	// A device back under the id finds nothing left to draw it.
	addDeviceAs(id);
	EXPECT_EQ(local->devicesCount, 0u);
	EXPECT_TRUE(static_cast<Device*>(map(kDevices)->find(id))->netMapElementIDs.empty());
}

// The third item finds 300 and 320 both taken and so ends up at 340; the shift goes along x and y
// alike.
TEST_F(MapDevicesTest, ItemsAtOneSpotMoveApartByTwenty)
{
	uint32_t a = added(addElement(local->id, kStaticItem, BADID, 300, 300));
	uint32_t b = added(addElement(local->id, kStaticItem, BADID, 300, 300));
	uint32_t c = added(addElement(local->id, kStaticItem, BADID, 300, 300));
	EXPECT_EQ(element(a)->itemX, 300u);
	EXPECT_EQ(element(b)->itemX, 320u);
	EXPECT_EQ(element(c)->itemY, 340u);
}

TEST_F(MapDevicesTest, AnItemWithoutPositionTakesTheFirstFreeGridCell)
{
	ServerConfiguration* c = config();
	// Set before the first add, which already has to use it: half a cell plus 10 puts the first
	// position at 60, 40.
	c->discoverItemWidth = 100, c->discoverItemHeight = 60;
	c->discoverBigRow = 3, c->discoverBigColumn = 2, c->discoverWholeRow = 2;
	GridShape shape = GridShape::of(*c);
	uint32_t first = added(addElement(local->id, kStaticItem, BADID));
	EXPECT_EQ(element(first)->itemX, 60u);
	EXPECT_EQ(element(first)->itemY, 40u);

	GridCursor cursor;
	std::vector<GridPoint> cells;
	// Takes one position more than will be filled. A block has 3 * 2 = 6 cells and two blocks lie
	// below each other, so cells 0 to 23 fill two block columns and cell 24 opens the third at
	// 460, 40.
	for (int i = 0; i < 26; i++, advanceCursor(shape, cursor))
		cells.push_back(gridPosition(shape, cursor));
	// Starts at 1 because the first item already sits in cell 0. With cells 0 to 24 taken, the
	// next item without a position must get cell 25, at 460, 100.
	for (int i = 1; i < 25; i++)
		added(addElement(local->id, kStaticItem, BADID, cells[i].x, cells[i].y));
	uint32_t last = added(addElement(local->id, kStaticItem, BADID));
	EXPECT_EQ(element(last)->itemX, cells[25].x);
	EXPECT_EQ(element(last)->itemY, cells[25].y);
}

}  // namespace
}  // namespace rulestest
