// A device that leaves takes along exactly the services, tools and map
// elements that name it, in id order, whichever way it leaves: a client's
// removal, the last element that draws it, a run of discovery turning it
// away; whichever way those came to name it: added, loaded at a start, put
// on a map by discovery, drawn before the device existed, or set to it; an
// undo brings them back under their ids and a redo takes them again. A
// network or device type that leaves takes just its own elements or tools.
#include <arpa/inet.h>

#include <functional>
#include <ostream>

#include "common/maps/handlers.h"
#include "server/discovery/node_devices.h"
#include "server/netmap/element_placement.h"
#include "tests/server/monitor/monitor_fixture.h"

namespace monitortest {
namespace {

constexpr uint32_t kRoot = 1, kNetworks = 16, kElements = 74;

// What a case ends with: the removals the maps told of, in order, and what stays.
struct Outcome {
	std::vector<uint32_t> servicesRemoved, toolsRemoved;
	std::vector<uint32_t> servicesLeft, toolsLeft;  // ascending ids
	std::vector<uint32_t> elementsRemoved, elementsLeft;
};

class DeviceRemovalTest;

struct Removal {
	const char* name;
	std::function<Outcome(DeviceRemovalTest&)> run;
};

void PrintTo(const Removal& removal, std::ostream* os) { *os << removal.name; }

class DeviceRemovalTest : public MonitorTest, public testing::WithParamInterface<Removal> {
public:
	static std::vector<Removal> removals();

protected:
	// The device that leaves, with two services and a tool, beside a second
	// device with one of each; the maps' removals are recorded from here on.
	struct Scene {
		uint32_t device, first, second, tool;
		uint32_t other, otherService, otherTool;
		uint32_t item = BADID, otherItem = BADID;  // drawnScene's elements
	};
	Scene scene()
	{
		Scene s = made();
		watch();
		return s;
	}
	// The scene with each device drawn once on the map "Local".
	Scene drawnScene()
	{
		Scene s = scene();
		s.item = addElement(s.device, 100);
		s.otherItem = addElement(s.other, 300);
		return s;
	}
	// The scene without recording yet: a case may restart the server first.
	Scene made()
	{
		Scene s{};
		s.device = addDevice("leaving", {}, "127.0.0.2");
		s.other = addDevice("staying", {}, "127.0.0.3");
		s.first = addService(s.device, echo);
		s.otherService = addService(s.other, echo);
		s.second = addService(s.device, addProbe("second echo"));
		s.tool = addTool("ping leaving", s.device);
		s.otherTool = addTool("ping staying", s.other);
		toolsBefore = idsOf(kTools);
		return s;
	}
	void watch()
	{
		record(kServices, servicesRemoved);
		record(kTools, toolsRemoved);
		record(kElements, elementsRemoved);
	}
	uint32_t addTool(const char* name, uint32_t deviceId)
	{
		Tool t;
		t.name = name;
		t.type = 0;
		t.deviceID = deviceId;
		return added(kTools, t);
	}
	void record(uint32_t number, std::vector<uint32_t>& removed)
	{
		listeners.push_back(map(number)->addListener([&removed](uint32_t event, BaseObject* object) {
			if (event == LISTEN_REMOVED && object)
				removed.push_back(object->id);
		}));
	}
	zt::message root(uint32_t command) { return call(kRoot, command, {}); }
	void undo() { EXPECT_FALSE(zt::isError(root(HANDLERS_CMD_UNDO))); }
	void redo() { EXPECT_FALSE(zt::isError(root(HANDLERS_CMD_REDO))); }
	void remove(uint32_t number, uint32_t id)
	{
		zt::message m;
		m.insert(zt::OBJ_ID, id);
		zt::message reply = call(number, zt::CMD_REMOVEOBJ, m);
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	}
	void moveService(uint32_t serviceId, uint32_t deviceId)
	{
		zt::message m;
		m.insert(key(TypeIndex::Service, "deviceID"), deviceId);
		EXPECT_FALSE(zt::isError(change(kServices, serviceId, m)));
	}
	uint32_t addElement(uint32_t deviceId, uint32_t x) { return addItem(local(), kDeviceItem, deviceId, x); }
	uint32_t addItem(uint32_t mapId, uint32_t itemType, uint32_t itemId, uint32_t x)
	{
		NetworkMapElement e;
		e.mapID = mapId;
		e.type = kItemElement;
		e.itemType = itemType;
		e.itemID = itemId;
		e.itemX = x;
		return added(kElements, e);
	}
	uint32_t addLine(uint32_t from, uint32_t to)
	{
		NetworkMapElement e;
		e.mapID = local();
		e.type = kLinkElement;
		e.linkFrom = from;
		e.linkTo = to;
		return added(kElements, e);
	}
	uint32_t local() { return named<NetworkMap>(kNetMaps, "Local")->id; }
	uint32_t addMap(const char* name)
	{
		NetworkMap m;
		m.name = name;
		return added(kNetMaps, m);
	}
	void drawInstead(uint32_t elementId, uint32_t deviceId)
	{
		zt::message m;
		m.insert(key(TypeIndex::NetworkMapElement, "itemID"), deviceId);
		EXPECT_FALSE(zt::isError(change(kElements, elementId, m)));
	}
	std::vector<uint32_t> idsOf(uint32_t number)
	{
		std::vector<uint32_t> ids;
		AMsgMap* m = map(number);
		for (BaseObject* o = m->next(nullptr); o; o = m->next(o))
			ids.push_back(o->id);
		return ids;
	}
	std::vector<uint32_t> toolsWithout(uint32_t tool) const
	{
		std::vector<uint32_t> left = toolsBefore;
		std::erase(left, tool);
		return left;
	}

	std::vector<uint32_t> servicesRemoved, toolsRemoved, elementsRemoved, toolsBefore;
	std::vector<ref<ListenerRecord>> listeners;
};

std::vector<Removal> DeviceRemovalTest::removals()
{
	return {
		{"a client's removal",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				t.remove(kDevices, s.device);
				return Outcome{{s.first, s.second}, {s.tool}, {s.otherService}, t.toolsWithout(s.tool), {}, {}};
			}},
		{"a service moved to it while attached elsewhere goes, one moved away stays",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				t.moveService(s.otherService, s.device);
				t.moveService(s.first, s.other);
				t.remove(kDevices, s.device);
				return Outcome{{s.otherService, s.second}, {s.tool}, {s.first}, t.toolsWithout(s.tool), {}, {}};
			}},
		{"undo of the removal",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				t.remove(kDevices, s.device);
				t.undo();
				EXPECT_NE(t.device(s.device), nullptr);
				EXPECT_EQ(t.device(s.device)->servicesCount, 2u);
				return Outcome{{s.first, s.second}, {s.tool}, {s.first, s.otherService, s.second}, t.toolsBefore, {},
					{}};
			}},
		{"redo of the removal",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				t.remove(kDevices, s.device);
				t.undo();
				t.redo();
				return Outcome{{s.first, s.second, s.first, s.second}, {s.tool, s.tool}, {s.otherService},
					t.toolsWithout(s.tool), {}, {}};
			}},
		{"its last element removed",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				uint32_t a = t.addElement(s.device, 100), b = t.addElement(s.device, 300);
				t.remove(kElements, a);
				EXPECT_NE(t.device(s.device), nullptr) << "still drawn once";
				t.remove(kElements, b);
				EXPECT_EQ(t.map(kElements)->find(b), nullptr);
				return Outcome{{s.first, s.second}, {s.tool}, {s.otherService}, t.toolsWithout(s.tool), {a, b}, {}};
			}},
		{"turned away by discovery",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				// As a run's examine phase drops a device its filter refuses.
				AMsgMap* devices = t.map(kDevices);
				ref<BaseObject> leaving(devices->find(s.device));
				EXPECT_FALSE(zt::isError(devices->doRemove(leaving.get(), nullptr)));
				devices->removeObj(leaving.get());
				devices->afterRemove(leaving.get());
				return Outcome{{s.first, s.second}, {s.tool}, {s.otherService}, t.toolsWithout(s.tool), {}, {}};
			}},
		{"drawn on two maps beside the other device",
			[](DeviceRemovalTest& t) {
				Scene s = t.drawnScene();
				uint32_t b = t.addItem(t.addMap("second"), kDeviceItem, s.device, 100);
				t.remove(kDevices, s.device);
				return Outcome{{s.first, s.second}, {s.tool}, {s.otherService}, t.toolsWithout(s.tool), {s.item, b},
					{s.otherItem}};
			}},
		{"loaded at a start",
			[](DeviceRemovalTest& t) {
				Scene s = t.made();
				uint32_t o = t.addElement(s.other, 100), a = t.addElement(s.device, 300);
				t.restart();
				t.watch();
				t.remove(kDevices, s.device);
				return Outcome{{s.first, s.second}, {s.tool}, {s.otherService}, t.toolsWithout(s.tool), {a}, {o}};
			}},
		{"put on its map by discovery",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				uint32_t o = t.addElement(s.other, 100);
				auto* map = t.named<NetworkMap>(kNetMaps, "Local");
				uint32_t a = addDeviceElement(*t.map(kElements), *map, *t.device(s.device))->id;
				t.remove(kDevices, s.device);
				return Outcome{{s.first, s.second}, {s.tool}, {s.otherService}, t.toolsWithout(s.tool), {a}, {o}};
			}},
		{"drawn before it existed",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				// A free id in range: that of a device that came and went.
				uint32_t ghost = t.addDevice("ghost", {}, "127.0.0.4");
				t.remove(kDevices, ghost);
				uint32_t early = t.addElement(ghost, 100);
				Device d;
				d.id = ghost;
				d.name = "ghost";
				EXPECT_EQ(t.added(kDevices, d), ghost);
				EXPECT_TRUE(t.device(ghost)->netMapElementIDs.empty()) << "not listed: drawn before it came";
				t.remove(kDevices, ghost);
				return Outcome{{}, {}, {s.first, s.otherService, s.second}, t.toolsBefore, {early}, {}};
			}},
		{"an element set to draw it goes, one set away stays",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				uint32_t toIt = t.addElement(s.other, 100), away = t.addElement(s.device, 300);
				uint32_t stays = t.addElement(s.other, 500);
				t.drawInstead(toIt, s.device);
				t.drawInstead(away, s.other);
				t.remove(kDevices, s.device);
				return Outcome{{s.first, s.second}, {s.tool}, {s.otherService}, t.toolsWithout(s.tool), {toIt},
					{away, stays}};
			}},
		{"an element set away and back goes once",
			[](DeviceRemovalTest& t) {
				Scene s = t.drawnScene();
				t.drawInstead(s.item, s.other);
				t.drawInstead(s.item, s.device);
				t.remove(kDevices, s.device);
				return Outcome{{s.first, s.second}, {s.tool}, {s.otherService}, t.toolsWithout(s.tool), {s.item},
					{s.otherItem}};
			}},
		{"undo of the removal brings its element back",
			[](DeviceRemovalTest& t) {
				Scene s = t.drawnScene();
				t.remove(kDevices, s.device);
				t.undo();
				EXPECT_NE(t.device(s.device), nullptr);
				return Outcome{{s.first, s.second}, {s.tool}, {s.first, s.otherService, s.second}, t.toolsBefore,
					{s.item}, {s.item, s.otherItem}};
			}},
		{"redo of the removal takes its element again",
			[](DeviceRemovalTest& t) {
				Scene s = t.drawnScene();
				t.remove(kDevices, s.device);
				t.undo();
				t.redo();
				return Outcome{{s.first, s.second, s.first, s.second}, {s.tool, s.tool}, {s.otherService},
					t.toolsWithout(s.tool), {s.item, s.item}, {s.otherItem}};
			}},
		{"its element takes the lines that end at it",
			[](DeviceRemovalTest& t) {
				Scene s = t.drawnScene();
				uint32_t third = t.addElement(s.other, 500);
				uint32_t stays = t.addLine(s.otherItem, third);
				uint32_t to = t.addLine(s.otherItem, s.item), from = t.addLine(s.item, third);
				t.remove(kDevices, s.device);
				return Outcome{{s.first, s.second}, {s.tool}, {s.otherService}, t.toolsWithout(s.tool),
					{to, from, s.item}, {s.otherItem, third, stays}};
			}},
		{"a network removed takes only its own elements",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				Network n;
				n.name = "lan";
				n.netMapID = t.local();
				uint32_t network = t.added(kNetworks, n);
				uint32_t a = t.addElement(s.device, 100);
				// The same number as an item of another kind is another item.
				uint32_t drawn = t.addItem(t.local(), kNetworkItem, network, 300);
				t.remove(kNetworks, network);
				return Outcome{{}, {}, {s.first, s.otherService, s.second}, t.toolsBefore, {drawn}, {a}};
			}},
		{"a device type removed takes only its own tools",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				DeviceType type;
				type.name = "switch";
				uint32_t typeId = t.added(kDeviceTypes, type);
				uint32_t typeTool = t.addTool("ping switches", typeId);
				t.remove(kDeviceTypes, typeId);
				return Outcome{{}, {typeTool}, {s.first, s.otherService, s.second}, t.toolsBefore, {}, {}};
			}},
	};
}

TEST_P(DeviceRemovalTest, TakesAlongExactlyWhatNamesTheDeviceInIdOrder)
{
	Outcome expected = GetParam().run(*this);
	EXPECT_EQ(servicesRemoved, expected.servicesRemoved);
	EXPECT_EQ(toolsRemoved, expected.toolsRemoved);
	EXPECT_EQ(idsOf(kServices), expected.servicesLeft);
	EXPECT_EQ(idsOf(kTools), expected.toolsLeft);
	EXPECT_EQ(elementsRemoved, expected.elementsRemoved);
	EXPECT_EQ(idsOf(kElements), expected.elementsLeft);
	// What stays is attached and still counted where it is.
	for (uint32_t id : expected.servicesLeft) {
		ServiceWork* s = service(id);
		ASSERT_NE(s, nullptr);
		ASSERT_NE(s->device, nullptr) << id;
	}
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceRemovalTest, testing::ValuesIn(DeviceRemovalTest::removals()),
	[](const testing::TestParamInfo<Removal>& info) { return caseName(info.param.name); });

}  // namespace
}  // namespace monitortest
