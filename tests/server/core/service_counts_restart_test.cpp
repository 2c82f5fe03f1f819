// A restart rebuilds every device's status, service counters and list of
// services from the stored services, and each network map's device counters
// from those: the server must come back with the very figures it had,
// whatever the order in which a device's services, its parent's and its
// children's are loaded.
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "base/object/interface.h"
#include "base/schema/map_types.h"
#include "platform/courier/clock.h"
#include "server/monitor/device_work.h"
#include "server/monitor/probe_kinds.h"
#include "server/monitor/service_work.h"
#include "server/netmap/element_placement.h"
#include "tests/server/app/app_fixture.h"

namespace apptest {
namespace {

using zt::message;

struct DeviceFigures {
	uint32_t status, count, unknown, up, down, acked, unstable;
	bool allServicesDown, reachable;
	uint32_t parentsDown;
	std::vector<uint32_t> serviceIds;  // as the device lists them
	bool operator==(const DeviceFigures&) const = default;
};

void PrintTo(const DeviceFigures& f, std::ostream* os)
{
	*os << "status " << f.status << ", " << f.count << " services (unknown " << f.unknown << ", up " << f.up
		<< ", down " << f.down << ", acked " << f.acked << ", unstable " << f.unstable << ")"
		<< (f.allServicesDown ? ", all down" : "") << (f.reachable ? "" : ", unreachable") << ", parents down "
		<< f.parentsDown << ", services";
	for (uint32_t id : f.serviceIds)
		*os << " " << id;
}

struct MapFigures {
	uint32_t status, count, unknown, up, partiallyDown, down, acked;
	bool operator==(const MapFigures&) const = default;
};

void PrintTo(const MapFigures& f, std::ostream* os)
{
	*os << "status " << f.status << ", " << f.count << " devices (unknown " << f.unknown << ", up " << f.up
		<< ", partially down " << f.partiallyDown << ", down " << f.down << ", acked " << f.acked << ")";
}

struct Figures {
	std::map<std::string, DeviceFigures> devices;
	std::map<uint32_t, MapFigures> maps;
};

class ServiceCountsRestartTest : public AppFixture {
protected:
	uint32_t addMap(const std::string& name)
	{
		message m;
		m.insert(zt::OBJ_NAME, name);
		return add(kNetMaps, m);
	}
	// A device drawn on map, below parents.
	uint32_t addDevice(const std::string& name, uint32_t map, const std::vector<uint32_t>& parents = {})
	{
		message d;
		d.insert(zt::OBJ_NAME, name);
		// An address, so that a probe that starts waits for its runner.
		d.insert_vector(key(TypeIndex::Device, "addresses"), std::vector<zt::Be32>{zt::Be32{htonl(INADDR_LOOPBACK)}});
		if (!parents.empty())
			d.insert_vector(key(TypeIndex::Device, "parentIDs"), parents);
		const uint32_t id = add(kDevices, d);
		drawDevice(map, id);
		return id;
	}
	// Probes that send nothing and answer only after a time on the clock,
	// which does not move: a service's first probe, drawn from its interval,
	// may start at once after the restart, but never ends.
	void addWaitingProbes()
	{
		for (const char* name : {"wait 1", "wait 2", "wait 3"}) {
			message p;
			p.insert(zt::OBJ_NAME, std::string(name));
			p.insert(key(TypeIndex::Probe, "typeID"), uint32_t(PROBE_RANDOM));
			waitingProbes.push_back(add(kProbes, p));
		}
	}
	// One service a status on device, each of another probe, in that order.
	void addServices(uint32_t device, const std::vector<uint32_t>& statuses)
	{
		ASSERT_LE(statuses.size(), waitingProbes.size()) << "a probe for each service of a device";
		for (size_t i = 0; i < statuses.size(); i++) {
			const uint32_t status = statuses[i];
			message s;
			s.insert(key(TypeIndex::Service, "deviceID"), device);
			s.insert(key(TypeIndex::Service, "probeID"), waitingProbes[i]);
			auto* service = dynamic_cast<ServiceWork*>(app->server()->findMap(kServices)->find(add(kServices, s)));
			ASSERT_NE(service, nullptr);
			// As a probe's result would leave it: counted on the device and stored.
			const uint32_t old = service->status;
			service->acked = status == SERVICE_ACKED;
			service->status = status;
			service->setStatus(old);
		}
		runJobs();
	}
	Figures figures()
	{
		Figures f;
		AMsgMap* devices = app->server()->findMap(kDevices);
		for (BaseObject* o = devices->next(nullptr); o; o = devices->next(o)) {
			auto* d = dynamic_cast<DeviceWork*>(o);
			EXPECT_NE(d, nullptr);
			if (!d)
				continue;
			DeviceFigures& figures = f.devices[d->name];
			figures = {d->status, d->servicesCount, d->servicesUnknown, d->servicesUp, d->servicesDown,
				d->servicesAcked, d->servicesUnstable, d->allServicesDown, d->reachable, d->parentsDown, {}};
			for (const ref<ServiceWork>& service : d->services)
				figures.serviceIds.push_back(service->id);
		}
		AMsgMap* maps = app->server()->findMap(kNetMaps);
		for (BaseObject* o = maps->next(nullptr); o; o = maps->next(o)) {
			auto* m = static_cast<NetworkMap*>(o);
			f.maps[m->id] = {m->status, m->devicesCount, m->devicesUnknown, m->devicesUp, m->devicesPartiallyDown,
				m->devicesDown, m->devicesAcked};
		}
		return f;
	}
	void restart()
	{
		apply(false, "data");
		apply(true, "data");
		ASSERT_TRUE(app->serverStarted());
	}

	zt::ManualClock clock{1000000, int64_t(1700000000) * 1000};
	std::vector<uint32_t> waitingProbes;
};

TEST_F(ServiceCountsRestartTest, DevicesAndMapsCountAsBeforeARestart)
{
	apply(true, "data");
	ASSERT_TRUE(app->serverStarted());
	addWaitingProbes();
	const uint32_t lab = addMap("lab"), office = addMap("office");

	// Devices of mixed services, one status per row.
	addServices(addDevice("partly down", lab), {SERVICE_UP, SERVICE_DOWN, SERVICE_ACKED});
	addServices(addDevice("down", lab), {SERVICE_DOWN, SERVICE_UNKNOWN, SERVICE_DOWN});
	addServices(addDevice("acked", office), {SERVICE_UP, SERVICE_ACKED, SERVICE_UNKNOWN});
	addServices(addDevice("unstable", office), {SERVICE_UNSTABLE, SERVICE_UP});
	addServices(addDevice("up", office), {SERVICE_UNKNOWN, SERVICE_UP, SERVICE_UP});
	addServices(addDevice("unknown", lab), {SERVICE_UNKNOWN, SERVICE_UNKNOWN});
	addDevice("bare", lab);

	// A parent whose services load before its child's, one whose services load
	// after, and one that stays up: a parent counting down leaves its child
	// unreachable and the child's services unknown.
	const uint32_t early = addDevice("early parent", lab);
	addServices(early, {SERVICE_DOWN, SERVICE_ACKED});
	addServices(addDevice("child of early", lab, {early}), {SERVICE_UP, SERVICE_DOWN});
	const uint32_t late = addDevice("late parent", office);
	addServices(addDevice("child of late", office, {late}), {SERVICE_UP, SERVICE_UNSTABLE});
	addServices(late, {SERVICE_DOWN, SERVICE_DOWN});
	const uint32_t living = addDevice("living parent", office);
	addServices(addDevice("child of living", office, {living}), {SERVICE_DOWN, SERVICE_UP});
	addServices(living, {SERVICE_DOWN, SERVICE_UP});

	const Figures before = figures();
	ASSERT_EQ(before.devices.size(), 13u);
	EXPECT_EQ(before.devices.at("partly down").status, uint32_t(DEVICE_PARTIALLY_DOWN));
	EXPECT_EQ(before.devices.at("down").status, uint32_t(DEVICE_DOWN));
	EXPECT_EQ(before.devices.at("acked").status, uint32_t(DEVICE_ACKED));
	EXPECT_EQ(before.devices.at("up").status, uint32_t(DEVICE_UP));
	EXPECT_FALSE(before.devices.at("child of late").reachable);
	EXPECT_EQ(before.devices.at("child of late").unknown, 2u) << "its services stopped";
	EXPECT_TRUE(before.devices.at("child of living").reachable);
	EXPECT_EQ(before.maps.at(lab).count, 6u);
	EXPECT_EQ(before.maps.at(office).count, 7u);

	restart();
	const Figures after = figures();
	for (const auto& [name, figures] : before.devices) {
		ASSERT_EQ(after.devices.count(name), 1u) << name;
		EXPECT_EQ(after.devices.at(name), figures) << name;
	}
	for (const auto& [id, figures] : before.maps) {
		ASSERT_EQ(after.maps.count(id), 1u) << "map " << id;
		EXPECT_EQ(after.maps.at(id), figures) << "map " << id;
	}
}

}  // namespace
}  // namespace apptest
