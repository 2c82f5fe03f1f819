// A device that leaves takes along exactly the services, tools and map
// elements that name it, in id order, whichever way it leaves: a client's
// removal, the last element that draws it, a run of discovery turning it
// away; whichever way those came to name it: added, loaded at a start, put
// on a map by discovery, drawn before the device existed, or set to it; an
// undo brings them back under their ids and a redo takes them again. A
// network or device type that leaves takes just its own elements or tools.
// Whatever a removal takes along, through however many removals of their own
// run inside it (a device drawn on several maps, a map with its elements, a
// network drawn twice), an undo brings all of it back with every field, a
// redo takes it again and a second undo brings it back once more.
#include <arpa/inet.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>

#include "common/maps/handlers.h"
#include "platform/courier/message_json.h"
#include "server/discovery/node_devices.h"
#include "server/netmap/element_placement.h"
#include "tests/server/monitor/monitor_fixture.h"

namespace monitortest {
namespace {

// What a case ends with: the removals the maps told of, in order, and what stays.
struct Outcome {
	std::vector<uint32_t> servicesRemoved, toolsRemoved;
	std::vector<uint32_t> servicesLeft, toolsLeft;  // ascending ids
	std::vector<uint32_t> elementsRemoved, elementsLeft;
};

// The scenes both tables build: devices with services and tools, drawn on maps.
class RemovalTest : public MonitorTest {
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
	// To deviceId, and to probeId when one is given.
	void moveService(uint32_t serviceId, uint32_t deviceId, uint32_t probeId = BADID)
	{
		zt::message m;
		m.insert(key(TypeIndex::Service, "deviceID"), deviceId);
		if (probeId != BADID)
			m.insert(key(TypeIndex::Service, "probeID"), probeId);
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

class DeviceRemovalTest;

struct Removal {
	const char* name;
	std::function<Outcome(DeviceRemovalTest&)> run;
};

void PrintTo(const Removal& removal, std::ostream* os) { *os << removal.name; }

class DeviceRemovalTest : public RemovalTest, public testing::WithParamInterface<Removal> {
public:
	static std::vector<Removal> removals();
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
				// Each to a probe its new device has no service of yet.
				t.moveService(s.otherService, s.device, t.addProbe("third echo"));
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
				// It stays whole: its services and tool go only with its last drawing.
				EXPECT_EQ(t.servicesRemoved, std::vector<uint32_t>{});
				EXPECT_EQ(t.toolsRemoved, std::vector<uint32_t>{});
				EXPECT_EQ(t.device(s.device)->servicesCount, 2u);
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
				EXPECT_EQ(t.device(ghost)->netMapElementIDs, std::vector<uint32_t>{early}) << "drawn once it came";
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

// A removal whose hooks take other objects along, many of them through
// removals of their own made inside it: undone, each comes back under its id
// with every field it had, however many were taken; redone, each goes again.
struct Taken {
	uint32_t number, id;
	std::vector<uint32_t> along;  // what goes with it, ascending ids
};

class RemovalUndoTest;

struct UndoneRemoval {
	const char* name;
	std::function<Taken(RemovalUndoTest&)> setUp;
};

void PrintTo(const UndoneRemoval& removal, std::ostream* os) { *os << removal.name; }

class RemovalUndoTest : public RemovalTest, public testing::WithParamInterface<UndoneRemoval> {
public:
	static std::vector<UndoneRemoval> removals();

protected:
	// Every object of the maps a removal reaches, by id (unique across the
	// maps): the fields a client sets, and for a device the elements that
	// draw it, for a map the devices it counts, which the server computes.
	std::map<uint32_t, std::string> objects()
	{
		std::map<uint32_t, std::string> out;
		for (uint32_t number : {kDevices, kServices, kTools, kElements, kNetMaps, kNetworks, kDeviceTypes}) {
			AMsgMap* m = map(number);
			for (BaseObject* o = m->next(nullptr); o; o = m->next(o))
				out[o->id] = zt::toJson(m->objectMessage(o, MASK_CLIENT));
		}
		for (BaseObject* o = map(kDevices)->next(nullptr); o; o = map(kDevices)->next(o)) {
			// Sorted: an undo replays the newest inverse first, so the
			// elements come back in the reverse order of their removal.
			std::vector<uint32_t> drawnBy = static_cast<Device*>(o)->netMapElementIDs;
			std::sort(drawnBy.begin(), drawnBy.end());
			for (uint32_t element : drawnBy)
				out[o->id] += " drawn by " + std::to_string(element);
		}
		for (BaseObject* o = map(kNetMaps)->next(nullptr); o; o = map(kNetMaps)->next(o))
			out[o->id] += " counting " + std::to_string(static_cast<NetworkMap*>(o)->devicesCount);
		return out;
	}
	// What the store holds: the rows, by id.
	std::map<uint32_t, std::string> stored() const { return rows.rows(); }
	// Where now differs from was: "<id> gone", "<id> new", "<id>: <now>", by id.
	static std::vector<std::string> differences(const std::map<uint32_t, std::string>& now,
		const std::map<uint32_t, std::string>& was)
	{
		std::vector<std::string> out;
		for (const auto& [id, value] : was)
			if (!now.count(id))
				out.push_back(std::to_string(id) + " gone");
		for (const auto& [id, value] : now) {
			auto it = was.find(id);
			if (it == was.end())
				out.push_back(std::to_string(id) + " new");
			else if (it->second != value)
				out.push_back(std::to_string(id) + ": " + value);
		}
		return out;
	}
	void expectAsBefore(const std::map<uint32_t, std::string>& objectsWere,
		const std::map<uint32_t, std::string>& rowsWere)
	{
		EXPECT_EQ(differences(objects(), objectsWere), std::vector<std::string>{});
		EXPECT_EQ(differences(stored(), rowsWere), std::vector<std::string>{});
	}

	// A device drawn on each of count maps ("Local" and new ones).
	Taken drawnOnMaps(int count)
	{
		Scene s = drawnScene();
		Taken taken{kDevices, s.device, {s.first, s.second, s.tool, s.item}};
		const char* names[] = {"second", "third"};
		for (int i = 0; i + 1 < count; ++i)
			taken.along.push_back(addItem(addMap(names[i]), kDeviceItem, s.device, 100));
		std::sort(taken.along.begin(), taken.along.end());
		return taken;
	}
};

std::vector<UndoneRemoval> RemovalUndoTest::removals()
{
	return {
		{"a device with its services and tool",
			[](RemovalUndoTest& t) {
				Scene s = t.scene();
				return Taken{kDevices, s.device, {s.first, s.second, s.tool}};
			}},
		{"a device drawn on two maps", [](RemovalUndoTest& t) { return t.drawnOnMaps(2); }},
		{"a device drawn on three maps", [](RemovalUndoTest& t) { return t.drawnOnMaps(3); }},
		{"a map with a line between two elements of the device drawn only there",
			[](RemovalUndoTest& t) {
				Scene s = t.scene();
				uint32_t second = t.addMap("second");
				uint32_t a = t.addItem(second, kDeviceItem, s.other, 100),
						 b = t.addItem(second, kDeviceItem, s.other, 300);
				NetworkMapElement line;
				line.mapID = second;
				line.type = kLinkElement;
				line.linkFrom = a;
				line.linkTo = b;
				uint32_t l = t.added(kElements, line);
				// Drawn nowhere else, the other device leaves with its last element.
				return Taken{kNetMaps, second, {s.other, s.otherService, s.otherTool, a, b, l}};
			}},
		{"a network drawn on two maps",
			[](RemovalUndoTest& t) {
				Network n;
				n.name = "lan";
				n.netMapID = t.local();
				uint32_t network = t.added(kNetworks, n);
				uint32_t a = t.addItem(t.local(), kNetworkItem, network, 100);
				uint32_t b = t.addItem(t.addMap("second"), kNetworkItem, network, 100);
				return Taken{kNetworks, network, {a, b}};
			}},
		{"a device type with its tools",
			[](RemovalUndoTest& t) {
				t.scene();
				DeviceType type;
				type.name = "switch";
				uint32_t typeId = t.added(kDeviceTypes, type);
				uint32_t ping = t.addTool("ping switches", typeId), trace = t.addTool("trace switches", typeId);
				return Taken{kDeviceTypes, typeId, {ping, trace}};
			}},
	};
}

TEST_P(RemovalUndoTest, UndoBringsBackEverythingTakenAlongAndRedoTakesItAgain)
{
	Taken taken = GetParam().setUp(*this);
	const std::map<uint32_t, std::string> objectsBefore = objects(), rowsBefore = stored();

	remove(taken.number, taken.id);
	std::vector<uint32_t> gone;
	const std::map<uint32_t, std::string> objectsRemoved = objects(), rowsRemoved = stored();
	for (const auto& [id, object] : objectsBefore)
		if (!objectsRemoved.count(id))
			gone.push_back(id);
	std::vector<uint32_t> expected = taken.along;
	expected.insert(std::upper_bound(expected.begin(), expected.end(), taken.id), taken.id);
	EXPECT_EQ(gone, expected);

	undo();
	expectAsBefore(objectsBefore, rowsBefore);
	redo();
	expectAsBefore(objectsRemoved, rowsRemoved);
	undo();
	expectAsBefore(objectsBefore, rowsBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, RemovalUndoTest, testing::ValuesIn(RemovalUndoTest::removals()),
	[](const testing::TestParamInfo<UndoneRemoval>& info) { return caseName(info.param.name); });

}  // namespace
}  // namespace monitortest
