// A device that leaves takes along exactly the services and tools that name
// it, in id order, whichever way it leaves: a client's removal, the last
// element that draws it, a run of discovery turning it away; an undo brings
// them back under their ids and a redo takes them again.
#include <arpa/inet.h>

#include <functional>
#include <ostream>

#include "common/maps/handlers.h"
#include "server/netmap/element_placement.h"
#include "tests/server/monitor/monitor_fixture.h"

namespace monitortest {
namespace {

constexpr uint32_t kRoot = 1, kElements = 74;

// What a case ends with: the removals the maps told of, in order, and what stays.
struct Outcome {
	std::vector<uint32_t> servicesRemoved, toolsRemoved;
	std::vector<uint32_t> servicesLeft, toolsLeft;  // ascending ids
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
	};
	Scene scene()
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
		record(kServices, servicesRemoved);
		record(kTools, toolsRemoved);
		return s;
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
	uint32_t addElement(uint32_t deviceId, uint32_t x)
	{
		NetworkMapElement e;
		e.mapID = named<NetworkMap>(kNetMaps, "Local")->id;
		e.type = kItemElement;
		e.itemType = kDeviceItem;
		e.itemID = deviceId;
		e.itemX = x;
		return added(kElements, e);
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

	std::vector<uint32_t> servicesRemoved, toolsRemoved, toolsBefore;
	std::vector<ref<ListenerRecord>> listeners;
};

std::vector<Removal> DeviceRemovalTest::removals()
{
	return {
		{"a client's removal",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				t.remove(kDevices, s.device);
				return Outcome{{s.first, s.second}, {s.tool}, {s.otherService}, t.toolsWithout(s.tool)};
			}},
		{"a service moved to it while attached elsewhere goes, one moved away stays",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				t.moveService(s.otherService, s.device);
				t.moveService(s.first, s.other);
				t.remove(kDevices, s.device);
				return Outcome{{s.otherService, s.second}, {s.tool}, {s.first}, t.toolsWithout(s.tool)};
			}},
		{"undo of the removal",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				t.remove(kDevices, s.device);
				t.undo();
				EXPECT_NE(t.device(s.device), nullptr);
				EXPECT_EQ(t.device(s.device)->servicesCount, 2u);
				return Outcome{{s.first, s.second}, {s.tool}, {s.first, s.otherService, s.second}, t.toolsBefore};
			}},
		{"redo of the removal",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				t.remove(kDevices, s.device);
				t.undo();
				t.redo();
				return Outcome{{s.first, s.second, s.first, s.second}, {s.tool, s.tool}, {s.otherService},
					t.toolsWithout(s.tool)};
			}},
		{"its last element removed",
			[](DeviceRemovalTest& t) {
				Scene s = t.scene();
				uint32_t a = t.addElement(s.device, 100), b = t.addElement(s.device, 300);
				t.remove(kElements, a);
				EXPECT_NE(t.device(s.device), nullptr) << "still drawn once";
				t.remove(kElements, b);
				EXPECT_EQ(t.map(kElements)->find(b), nullptr);
				return Outcome{{s.first, s.second}, {s.tool}, {s.otherService}, t.toolsWithout(s.tool)};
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
				return Outcome{{s.first, s.second}, {s.tool}, {s.otherService}, t.toolsWithout(s.tool)};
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
