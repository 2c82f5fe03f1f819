// A restart on the same store gives each device the counts of its services
// by status, and each network map the counts of its devices by status, that
// it had before, seen through ztc: a load lists each device's services at
// once and tells the maps of each device's status as it goes. The services
// are spread over the devices in no device order, as a store gathered over
// time has them.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <vector>

#include "base/schema/map_types.h"
#include "server/monitor/device_work.h"
#include "server/monitor/probe_kinds.h"
#include "server/netmap/element_placement.h"
#include "tests/server/integration/monitoring_fixture.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

class DeviceCountsRestartTest : public MonitoringFixture {
protected:
	// A probe whose every run succeeds (percent 100) or fails (0).
	uint32_t randomProbe(const char* name, uint32_t percent)
	{
		Probe probe;
		probe.name = name;
		probe.typeID = PROBE_RANDOM;
		probe.randomProbability = percent;
		return added(kProbes, probe);
	}
	// The named status fields of the object at path.
	std::map<std::string, uint32_t> counts(const char* path, TypeIndex type, uint32_t id,
		const std::vector<const char*>& fields)
	{
		zt::message object = get(path, id);
		std::map<std::string, uint32_t> out;
		for (const char* field : fields)
			out[field] = object.get<uint32_t>(key(type, field));
		return out;
	}
};

const std::vector<const char*> kDeviceCounts = {"status", "servicesCount", "servicesUnknown", "servicesUp",
	"servicesUnstable", "servicesDown"};
const std::vector<const char*> kMapCounts = {"status", "devicesCount", "devicesUnknown", "devicesUp",
	"devicesPartiallyDown", "devicesDown"};

TEST_F(DeviceCountsRestartTest, DevicesAndMapsCountByStatusAsBeforeARestart)
{
	NetworkMap map;
	map.name = "lab";
	const uint32_t mapId = added(kNetMaps, map);
	const uint32_t up[2] = {randomProbe("always", 100), randomProbe("always too", 100)};
	const uint32_t down[2] = {randomProbe("never", 0), randomProbe("never either", 0)};
	std::vector<uint32_t> devices;
	for (const char* name : {"a", "b", "c"}) {
		devices.push_back(addDevice(name, "127.0.0.1"));
		NetworkMapElement item;
		item.mapID = mapId;
		item.itemType = kDeviceItem;
		item.itemID = devices.back();
		item.itemX = item.itemY = 40;
		added(kElements, item);
	}
	// Round the devices in turn: a all up, b mixed, c all down (each
	// service of a device with a probe of its own).
	const uint32_t probes[3][2] = {{up[0], up[1]}, {up[0], down[0]}, {down[0], down[1]}};
	std::vector<uint32_t> services;
	for (int round = 0; round < 2; round++)
		for (int d = 0; d < 3; d++)
			services.push_back(addService(devices[d], probes[d][round], 1));
	for (uint32_t id : services)
		ASSERT_TRUE(waitService(
			id, [&](const zt::message& m) { return serviceStatus(m) != uint32_t(SERVICE_UNKNOWN); }, 20s))
			<< "service " << id << " probed";

	std::vector<std::map<std::string, uint32_t>> before;
	for (uint32_t device : devices)
		before.push_back(counts(kDevices, TypeIndex::Device, device, kDeviceCounts));
	const auto mapBefore = counts(kNetMaps, TypeIndex::NetworkMap, mapId, kMapCounts);
	ASSERT_EQ(mapBefore.at("devicesCount"), 3u);
	ASSERT_EQ(mapBefore.at("devicesUp") + mapBefore.at("devicesPartiallyDown") + mapBefore.at("devicesDown"), 3u)
		<< "every device has a status of its services";

	ASSERT_EQ(setSettings(false, "data").status, 0);
	ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
	ASSERT_EQ(setSettings(true, "data").status, 0);
	ASSERT_TRUE(waitState("running"));
	for (size_t i = 0; i < devices.size(); i++)
		EXPECT_EQ(counts(kDevices, TypeIndex::Device, devices[i], kDeviceCounts), before[i]) << "device " << i;
	EXPECT_EQ(counts(kNetMaps, TypeIndex::NetworkMap, mapId, kMapCounts), mapBefore);
}

}  // namespace
}  // namespace wardex::test
