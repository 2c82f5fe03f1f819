// A device that comes to stand under the id its services name takes them
// over and probes them, whichever way it arrives: an undo or redo, a batch,
// a client's add under an id a service was moved to, or discovery; and one
// arriving under an id no service names any more takes nothing.
#include <arpa/inet.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include "common/maps/handlers.h"
#include "server/discovery/node_devices.h"
#include "tests/server/monitor/monitor_fixture.h"

namespace monitortest {
namespace {

// The device a case ends with and the services that must be attached to it.
struct Arrived {
	uint32_t device = BADID;
	std::vector<uint32_t> services;  // ascending ids
};

class ServiceAttachTest;

struct Arrival {
	const char* name;
	std::function<Arrived(ServiceAttachTest&)> arrive;
};

void PrintTo(const Arrival& arrival, std::ostream* os) { *os << arrival.name; }

class ServiceAttachTest : public MonitorTest, public testing::WithParamInterface<Arrival> {
public:
	static std::vector<Arrival> arrivals();

protected:
	zt::message root(uint32_t command, const zt::message& body = {}) { return call(kRoot, command, body); }
	void undo() { EXPECT_FALSE(zt::isError(root(HANDLERS_CMD_UNDO))); }
	void redo() { EXPECT_FALSE(zt::isError(root(HANDLERS_CMD_REDO))); }
	void remove(uint32_t number, uint32_t id)
	{
		zt::message m;
		m.insert(zt::OBJ_ID, id);
		EXPECT_FALSE(zt::isError(call(number, zt::CMD_REMOVEOBJ, m)));
	}
	// Points the service at deviceId, which may name no device; unrecorded,
	// it files no undo step and so takes no id.
	void moveService(uint32_t serviceId, uint32_t deviceId, bool recorded = true)
	{
		zt::message m;
		m.insert(key(TypeIndex::Service, "deviceID"), deviceId);
		if (!recorded)
			m.insert(UNDO_RECORD_KEY, false);
		EXPECT_FALSE(zt::isError(change(kServices, serviceId, m)));
	}
	// An id no object has; the next the allocator hands out is the one after it.
	uint32_t freeId()
	{
		zt::Allocator& ids = map(kDevices)->allocator();
		uint32_t id = ids.allocate();
		ids.free(id);
		return id;
	}
	static zt::message deviceAdd(uint32_t id, const char* address)
	{
		Device d;
		d.id = id;
		d.name = "arrived";
		d.addresses = {inet_addr(address)};
		zt::message m;
		d.save(m, MASK_CLIENT);
		m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{SERVER_NUMBER, kDevices});
		m.insert(zt::SYS_COMMAND, zt::CMD_ADDOBJ);
		return m;
	}
	uint32_t addDeviceAs(uint32_t id, const char* address)
	{
		zt::message reply = call(kDevices, zt::CMD_ADDOBJ, deviceAdd(id, address));
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		return reply.get<uint32_t>(zt::OBJ_ID, BADID);
	}
	// One undoable step: a device added under deviceId and a service of the
	// echo probe on it, added under serviceId.
	void batch(uint32_t deviceId, uint32_t serviceId)
	{
		Service s;
		s.id = serviceId;
		s.deviceID = deviceId;
		s.probeID = echo;
		s.probeInterval = 10;
		s.history = false;
		zt::message serviceAdd;
		s.save(serviceAdd, MASK_CLIENT);
		serviceAdd.insert_vector(zt::SYS_TO, std::vector<uint32_t>{SERVER_NUMBER, kServices});
		serviceAdd.insert(zt::SYS_COMMAND, zt::CMD_ADDOBJ);
		zt::message action;
		action.insert_vector(zt::OBJ_ITEMS, std::vector<zt::message>{deviceAdd(deviceId, "127.0.0.5"), serviceAdd});
		zt::message reply = root(HANDLERS_CMD_ACTION, action);
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	}
	// A service on a device of its own and a free id; what meanwhile does
	// with them (it leaves no service naming the id); then a device added
	// under the id, which takes nothing.
	Arrived deviceAddedAfter(const std::function<void(uint32_t service, uint32_t id)>& meanwhile)
	{
		uint32_t s = addService(addDevice("home", {}, "127.0.0.2"), echo);
		uint32_t d = freeId();
		meanwhile(s, d);
		EXPECT_EQ(addDeviceAs(d, "127.0.0.4"), d);
		return Arrived{d, {}};
	}
	// In the order they were attached.
	std::vector<uint32_t> attachedTo(const DeviceWork& d)
	{
		std::vector<uint32_t> ids;
		for (const ref<ServiceWork>& s : d.services)
			ids.push_back(s->id);
		return ids;
	}
};

std::vector<Arrival> ServiceAttachTest::arrivals()
{
	return {
		{"undo of the device's removal",
			[](ServiceAttachTest& t) {
				uint32_t d = t.addDevice("host", {}, "127.0.0.2");
				uint32_t a = t.addService(d, t.echo);
				uint32_t b = t.addService(d, t.addProbe("second echo"));
				t.remove(kDevices, d);
				EXPECT_EQ(t.map(kServices)->find(a), nullptr);
				t.undo();
				return Arrived{d, {a, b}};
			}},
		{"redo of the device's add and of its service's",
			[](ServiceAttachTest& t) {
				uint32_t d = t.addDevice("host", {}, "127.0.0.2");
				uint32_t s = t.addService(d, t.echo);
				t.undo();
				t.undo();
				EXPECT_EQ(t.map(kDevices)->find(d), nullptr);
				t.redo();
				t.redo();
				return Arrived{d, {s}};
			}},
		{"a batch adding the device and its service",
			[](ServiceAttachTest& t) {
				uint32_t d = t.freeId(), s = d + 1;
				t.batch(d, s);
				return Arrived{d, {s}};
			}},
		{"undo and redo of that batch",
			[](ServiceAttachTest& t) {
				uint32_t d = t.freeId(), s = d + 1;
				t.batch(d, s);
				t.undo();
				EXPECT_EQ(t.map(kDevices)->find(d), nullptr);
				t.redo();
				return Arrived{d, {s}};
			}},
		{"services moved to an id, then a device added under it",
			[](ServiceAttachTest& t) {
				uint32_t low = t.addService(t.addDevice("first home", {}, "127.0.0.2"), t.echo);
				uint32_t high = t.addService(t.addDevice("second home", {}, "127.0.0.3"), t.echo);
				uint32_t d = t.freeId();
				// Moved in the reverse of their order: they are taken in id order.
				t.moveService(high, d);
				t.moveService(low, d);
				EXPECT_EQ(t.addDeviceAs(d, "127.0.0.4"), d);
				EXPECT_EQ(t.attachedTo(*t.device(d)), (std::vector<uint32_t>{low, high}));
				return Arrived{d, {low, high}};
			}},
		{"a service moved to an id, then discovery's device made under it",
			[](ServiceAttachTest& t) {
				uint32_t s = t.addService(t.addDevice("old home", {}, "127.0.0.2"), t.echo);
				uint32_t d = t.freeId() + 1;
				t.moveService(s, d, false);
				ref<DiscoverNode> node(new DiscoverNode(inet_addr("127.0.0.6"), 0));
				ref<DeviceWork> found = addNodeDevice(*t.map(kDevices), *node, "found", 0);
				EXPECT_TRUE(found && found->id == d) << "the id the allocator hands out next";
				return Arrived{d, {s}};
			}},
		{"a service moved to an id and back takes nothing there",
			[](ServiceAttachTest& t) {
				return t.deviceAddedAfter([&t](uint32_t s, uint32_t d) {
					t.moveService(s, d);
					t.undo();
				});
			}},
		{"a service moved on to a second id is not taken by the first",
			[](ServiceAttachTest& t) {
				return t.deviceAddedAfter([&t](uint32_t s, uint32_t d) {
					t.moveService(s, d, false);
					t.moveService(s, d + 1, false);
				});
			}},
		{"a service moved to an id, then removed, is not taken",
			[](ServiceAttachTest& t) {
				return t.deviceAddedAfter([&t](uint32_t s, uint32_t d) {
					t.moveService(s, d);
					t.remove(kServices, s);
				});
			}},
	};
}

TEST_P(ServiceAttachTest, ArrivingDeviceTakesTheServicesThatNameItAndProbesThem)
{
	Arrived arrived = GetParam().arrive(*this);
	DeviceWork* d = device(arrived.device);
	ASSERT_NE(d, nullptr);
	std::vector<uint32_t> attached = attachedTo(*d);
	std::sort(attached.begin(), attached.end());
	EXPECT_EQ(attached, arrived.services);
	EXPECT_EQ(d->servicesCount, arrived.services.size());
	for (uint32_t id : arrived.services) {
		ASSERT_NE(service(id), nullptr) << id;
		EXPECT_EQ(service(id)->device.get(), d) << id;
	}
	clock.advance(10000);
	answer(arrived.device, echoAnswered());
	for (uint32_t id : arrived.services)
		EXPECT_EQ(service(id)->status, SERVICE_UP) << id;
	EXPECT_EQ(d->servicesUp, arrived.services.size());
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceAttachTest, testing::ValuesIn(ServiceAttachTest::arrivals()),
	[](const testing::TestParamInfo<Arrival>& info) { return caseName(info.param.name); });

}  // namespace
}  // namespace monitortest
