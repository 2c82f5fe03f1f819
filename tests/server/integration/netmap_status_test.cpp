// A device drawn on the map "Local", as a client sees it through ztc: the
// map counts the device, and its counters and status follow the device as
// its service on a loopback port goes up and then down; removing the element
// removes the device and its service. Removing a drawn device takes its
// element and tool along and leaves the other device's; an undo brings them
// back under their ids, drawn and counted again, also for a device drawn on
// two maps, and a redo takes them all again. Removing one of two drawings
// leaves the device whole, with its tool; its last drawing takes both.
// Whatever removal takes a device along, the log names the device, its
// services and its tools as removed, as their own remove commands do. An
// element drawn before its device came draws it from the device's add on,
// as one drawn after it: counted, labelled and followed; the device's
// removal takes it along and an undo brings both back, drawn again. So too
// the label of an element drawn before its network or map came shows that
// network or map once it is added.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "base/schema/config_types.h"
#include "base/schema/map_types.h"
#include "common/maps/handlers.h"
#include "server/monitor/device_work.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/support/log_files.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

class NetMapStatusTest : public MonitoringFixture {
protected:
	// The id of the map named name; BADID when none.
	uint32_t mapNamed(const std::string& name)
	{
		zt::message page;
		page.insert(zt::OBJ_FIELD_MASK, uint32_t(5));
		ZtcResult r = ztc({kNetMaps, "--cmd", "0xfe0004", zt::toJson(page)});
		for (const zt::message& item : r.reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
			if (item.get<std::string>(zt::OBJ_NAME) == name)
				return item.get<uint32_t>(zt::OBJ_ID);
		return BADID;
	}
	uint32_t mapField(uint32_t map, const char* field)
	{
		return get(kNetMaps, map).get<uint32_t>(key(TypeIndex::NetworkMap, field));
	}
	// Until the map's field has that value; false after the time-out.
	bool waitMap(uint32_t map, const char* field, uint32_t value)
	{
		return eventually([&] { return mapField(map, field) == value; }, 20s, 200ms);
	}
	uint32_t drawOn(uint32_t map, uint32_t device)
	{
		NetworkMapElement element;
		element.mapID = map;
		element.itemID = device;  // an item that is a device: both kinds 0
		return added(kElements, element);
	}
	bool exists(const char* path, uint32_t id) { return get(path, id).has(zt::OBJ_ID); }
	uint32_t addTool(const char* name, uint32_t device)
	{
		Tool tool;
		tool.name = name;
		tool.type = 0;
		tool.deviceID = device;
		return added(kTools, tool);
	}
	// The root's undo or redo of the newest step, as a client asks for it.
	void replay(uint32_t command)
	{
		ZtcResult r = ztc({kRoot, "--cmd", std::to_string(command), "{}"});
		EXPECT_EQ(r.status, 0) << r.out << r.err;
	}
	std::vector<uint32_t> elementsDrawing(uint32_t device)
	{
		auto ids = get(kDevices, device).get<std::vector<uint32_t>>(key(TypeIndex::Device, "netMapElementIDs"));
		std::sort(ids.begin(), ids.end());
		return ids;
	}

	// A device "dev1" with a tool, drawn on "Local" and on a second map
	// "office", both maps counting it.
	struct TwoMapScene {
		uint32_t local = BADID, office = BADID, device = BADID;
		uint32_t onLocal = BADID, onOffice = BADID, tool = BADID;
	};
	TwoMapScene drawnOnTwoMaps()
	{
		TwoMapScene scene;
		scene.local = mapNamed("Local");
		EXPECT_NE(scene.local, BADID);
		NetworkMap office;
		office.name = "office";
		scene.office = added(kNetMaps, office);
		scene.device = addDevice("dev1", "127.0.0.1");
		scene.onLocal = drawOn(scene.local, scene.device);
		scene.onOffice = drawOn(scene.office, scene.device);
		scene.tool = addTool("ping dev1", scene.device);
		EXPECT_TRUE(waitMap(scene.local, "devicesCount", 1));
		EXPECT_TRUE(waitMap(scene.office, "devicesCount", 1));
		return scene;
	}
};

TEST_F(NetMapStatusTest, TheMapCountersFollowADeviceGoingUpAndDown)
{
	auto peer = std::make_unique<TcpResponder>(TcpScript{});
	uint32_t local = mapNamed("Local");
	ASSERT_NE(local, BADID);
	uint32_t device = addDevice("dev1", "127.0.0.1");

	NetworkMapElement element;
	element.mapID = local;
	element.itemID = device;  // an item that is a device: both kinds 0
	uint32_t item = added(kElements, element);
	EXPECT_TRUE(waitMap(local, "devicesCount", 1));
	EXPECT_EQ(mapField(local, "devicesUnknown"), 1u);
	zt::message drawn = get(kDevices, device);
	EXPECT_EQ(drawn.get<std::vector<uint32_t>>(key(TypeIndex::Device, "netMapElementIDs")),
		std::vector<uint32_t>{item});

	uint32_t service = addService(device, probeId("ssh"), 1, peer->port());
	EXPECT_TRUE(waitMap(local, "devicesUp", 1));
	EXPECT_EQ(mapField(local, "status"), uint32_t(DEVICE_UP));
	EXPECT_EQ(mapField(local, "devicesUnknown"), 0u);

	peer.reset();  // the port no longer answers
	EXPECT_TRUE(waitMap(local, "devicesDown", 1));
	EXPECT_EQ(mapField(local, "status"), uint32_t(DEVICE_DOWN));
	EXPECT_EQ(mapField(local, "devicesUp"), 0u);
	EXPECT_EQ(mapField(local, "devicesCount"), 1u);

	EXPECT_EQ(command(kElements, item, 0xfe0006).status, 0);
	EXPECT_EQ(mapField(local, "devicesCount"), 0u);
	EXPECT_EQ(mapField(local, "status"), uint32_t(DEVICE_UNKNOWN));
	EXPECT_FALSE(get(kDevices, device).has(zt::OBJ_ID));
	EXPECT_FALSE(get(kServices, service).has(zt::OBJ_ID));
}

TEST_F(NetMapStatusTest, RemovingADrawnDeviceTakesItsElementAndToolAndUndoBringsThemBack)
{
	uint32_t local = mapNamed("Local");
	ASSERT_NE(local, BADID);
	uint32_t device = addDevice("dev1", "127.0.0.1"), other = addDevice("dev2", "127.0.0.2");
	uint32_t item = drawOn(local, device), otherItem = drawOn(local, other);
	uint32_t tool = addTool("ping dev1", device);
	ASSERT_TRUE(waitMap(local, "devicesCount", 2));

	ASSERT_EQ(command(kDevices, device, zt::CMD_REMOVEOBJ).status, 0);
	EXPECT_FALSE(exists(kElements, item));
	EXPECT_FALSE(exists(kTools, tool));
	EXPECT_TRUE(exists(kElements, otherItem));
	EXPECT_TRUE(exists(kDevices, other));
	EXPECT_EQ(mapField(local, "devicesCount"), 1u);

	replay(HANDLERS_CMD_UNDO);
	EXPECT_TRUE(exists(kDevices, device));
	EXPECT_TRUE(exists(kTools, tool));
	EXPECT_EQ(get(kElements, item).get<uint32_t>(key(TypeIndex::NetworkMapElement, "itemID")), device);
	EXPECT_EQ(get(kDevices, device).get<std::vector<uint32_t>>(key(TypeIndex::Device, "netMapElementIDs")),
		std::vector<uint32_t>{item});
	EXPECT_EQ(mapField(local, "devicesCount"), 2u);
}

TEST_F(NetMapStatusTest, UndoOfRemovingADeviceDrawnOnTwoMapsBringsBackBothElements)
{
	const TwoMapScene s = drawnOnTwoMaps();
	ASSERT_FALSE(HasFailure());
	const std::vector<uint32_t> drawings = {s.onLocal, s.onOffice};
	ASSERT_EQ(elementsDrawing(s.device), drawings);

	// Twice over: undone, redone, and undone again.
	for (int round = 0; round < 2; ++round) {
		SCOPED_TRACE(round);
		if (round == 0)
			ASSERT_EQ(command(kDevices, s.device, zt::CMD_REMOVEOBJ).status, 0);
		else
			replay(HANDLERS_CMD_REDO);
		for (uint32_t gone : drawings)
			EXPECT_FALSE(exists(kElements, gone));
		EXPECT_FALSE(exists(kDevices, s.device));
		EXPECT_FALSE(exists(kTools, s.tool));
		EXPECT_EQ(mapField(s.local, "devicesCount"), 0u);
		EXPECT_EQ(mapField(s.office, "devicesCount"), 0u);

		replay(HANDLERS_CMD_UNDO);
		EXPECT_EQ(get(kDevices, s.device).get<std::string>(zt::OBJ_NAME), "dev1");
		EXPECT_EQ(get(kTools, s.tool).get<uint32_t>(key(TypeIndex::Tool, "deviceID")), s.device);
		EXPECT_EQ(get(kElements, s.onLocal).get<uint32_t>(key(TypeIndex::NetworkMapElement, "mapID")), s.local);
		EXPECT_EQ(get(kElements, s.onOffice).get<uint32_t>(key(TypeIndex::NetworkMapElement, "mapID")), s.office);
		EXPECT_EQ(elementsDrawing(s.device), drawings);
		EXPECT_EQ(mapField(s.local, "devicesCount"), 1u);
		EXPECT_EQ(mapField(s.office, "devicesCount"), 1u);
	}
}

TEST_F(NetMapStatusTest, RemovingOneOfTwoDrawingsLeavesTheDeviceWhole)
{
	const TwoMapScene s = drawnOnTwoMaps();
	ASSERT_FALSE(HasFailure());

	ASSERT_EQ(command(kElements, s.onLocal, zt::CMD_REMOVEOBJ).status, 0);
	EXPECT_FALSE(exists(kElements, s.onLocal));
	EXPECT_EQ(get(kDevices, s.device).get<std::string>(zt::OBJ_NAME), "dev1");
	EXPECT_EQ(get(kTools, s.tool).get<uint32_t>(key(TypeIndex::Tool, "deviceID")), s.device);
	EXPECT_EQ(elementsDrawing(s.device), std::vector<uint32_t>{s.onOffice});
	EXPECT_EQ(mapField(s.local, "devicesCount"), 0u);
	EXPECT_EQ(mapField(s.office, "devicesCount"), 1u);

	// Its last drawing takes it, and its tool, along.
	ASSERT_EQ(command(kElements, s.onOffice, zt::CMD_REMOVEOBJ).status, 0);
	EXPECT_FALSE(exists(kDevices, s.device));
	EXPECT_FALSE(exists(kTools, s.tool));
}

TEST_F(NetMapStatusTest, AnElementDrawnBeforeItsDeviceDrawsItOnceTheDeviceComes)
{
	auto peer = std::make_unique<TcpResponder>(TcpScript{});
	const uint32_t local = mapNamed("Local");
	ASSERT_NE(local, BADID);
	// An id that names nothing: that of a device that came and went.
	const uint32_t device = addDevice("dev1", "127.0.0.1");
	ASSERT_EQ(command(kDevices, device, zt::CMD_REMOVEOBJ).status, 0);
	const uint32_t early = drawOn(local, device);
	ASSERT_NE(early, BADID);
	EXPECT_EQ(mapField(local, "devicesCount"), 0u);

	Device comes;
	comes.id = device;
	comes.name = "dev1";
	comes.addresses = {inet_addr("127.0.0.1")};
	ASSERT_EQ(added(kDevices, comes), device);
	const uint32_t later = drawOn(local, device);
	const std::vector<uint32_t> drawings = {early, later};
	auto bothShowTheDevice = [&] {
		std::string shown;
		EXPECT_TRUE(
			eventually([&] { return (shown = elementLabel(later)).find("dev1") != std::string::npos; }, 20s, 200ms))
			<< shown;
		EXPECT_TRUE(eventually([&] { return elementLabel(early) == shown; }, 20s, 200ms))
			<< "early: " << elementLabel(early) << " later: " << shown;
	};

	EXPECT_TRUE(waitMap(local, "devicesCount", 2));
	EXPECT_EQ(elementsDrawing(device), drawings);
	bothShowTheDevice();
	ASSERT_NE(addService(device, probeId("ssh"), 1, peer->port()), BADID);
	EXPECT_TRUE(waitMap(local, "devicesUp", 2)) << "up as counted by each element";
	EXPECT_EQ(mapField(local, "devicesUnknown"), 0u);

	ASSERT_EQ(command(kDevices, device, zt::CMD_REMOVEOBJ).status, 0);
	for (uint32_t gone : drawings)
		EXPECT_FALSE(exists(kElements, gone));
	EXPECT_EQ(mapField(local, "devicesCount"), 0u);
	EXPECT_EQ(mapField(local, "devicesUp"), 0u);

	replay(HANDLERS_CMD_UNDO);
	EXPECT_EQ(elementsDrawing(device), drawings);
	EXPECT_EQ(mapField(local, "devicesCount"), 2u);
	bothShowTheDevice();
}

TEST_F(NetMapStatusTest, AnElementDrawnBeforeItsNetworkOrMapLabelsItOnceItComes)
{
	constexpr uint32_t kNetworkItem = 1, kSubmapItem = 2;  // ItemTypeEnum
	const uint32_t local = mapNamed("Local");
	ASSERT_NE(local, BADID);
	Network network;
	network.name = "lan";
	network.netMapID = local;
	network.subnets = {inet_addr("10.1.0.0"), inet_addr("255.255.0.0")};
	NetworkMap submap;
	submap.name = "office";
	const struct {
		const char* path;
		uint32_t itemType;
		BaseObject* object;
	} cases[] = {{kNetworks, kNetworkItem, &network}, {kNetMaps, kSubmapItem, &submap}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		auto drawn = [&](uint32_t id) {
			NetworkMapElement element;
			element.mapID = local;
			element.itemType = c.itemType;
			element.itemID = id;
			return added(kElements, element);
		};
		// An id that names nothing: that of an object that came and went.
		const uint32_t id = added(c.path, *c.object);
		ASSERT_EQ(command(c.path, id, zt::CMD_REMOVEOBJ).status, 0);
		const uint32_t early = drawn(id);
		ASSERT_NE(early, BADID);
		EXPECT_EQ(elementLabel(early), "") << "no variable names before its object comes";

		c.object->id = id;
		ASSERT_EQ(added(c.path, *c.object), id);
		const uint32_t later = drawn(id);
		std::string shown;
		EXPECT_TRUE(eventually(
			[&] {
				shown = elementLabel(later);
				return !shown.empty() && shown.find('[') == std::string::npos;
			},
			20s, 200ms))
			<< shown;
		EXPECT_TRUE(eventually([&] { return elementLabel(early) == shown; }, 20s, 200ms))
			<< "early: " << elementLabel(early) << " later: " << shown;
	}
}

TEST_F(NetMapStatusTest, ADeviceTakenAlongIsLoggedRemovedWithItsServiceAndTool)
{
	// What the client removes: the device's only map, its element, or the device itself.
	enum class Removed { Map, Element, Device };
	const struct {
		std::string device;
		Removed removed;
	} cases[] = {{"gone-with-map", Removed::Map}, {"gone-with-element", Removed::Element},
		{"gone-by-hand", Removed::Device}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.device);
		NetworkMap own;
		own.name = "map of " + c.device;
		uint32_t map = added(kNetMaps, own);
		uint32_t device = addDevice(c.device, "127.0.0.1");
		uint32_t element = drawOn(map, device);
		uint32_t service = addService(device, probeId("ping"));
		ASSERT_NE(addTool(("ping " + c.device).c_str(), device), BADID);
		size_t before = wardex->log().size();
		ZtcResult removal = c.removed == Removed::Map ? command(kNetMaps, map, zt::CMD_REMOVEOBJ)
			: c.removed == Removed::Element           ? command(kElements, element, zt::CMD_REMOVEOBJ)
													  : command(kDevices, device, zt::CMD_REMOVEOBJ);
		ASSERT_EQ(removal.status, 0) << removal.out << removal.err;
		EXPECT_FALSE(exists(kDevices, device));
		EXPECT_FALSE(exists(kServices, service));
		// The lines a removal by hand of each writes.
		const std::string lines[] = {"Device " + c.device + " removed", "(#" + std::to_string(service) + ") removed",
			"Tool ping " + c.device + " removed"};
		auto after = [&] { return wardex->log().substr(before); };
		for (const std::string& line : lines) {
			EXPECT_TRUE(eventually([&] { return occurrences(after(), line) > 0; })) << line << "\n" << after();
			EXPECT_EQ(occurrences(after(), line), 1u) << line << "\n" << after();
		}
		EXPECT_NE(after().find("Service \""), std::string::npos) << after();
	}
}

}  // namespace
}  // namespace wardex::test
