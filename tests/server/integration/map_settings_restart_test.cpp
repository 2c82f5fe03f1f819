// A network map's probe settings reach its devices' services again after the
// server restarts on the same store, seen through ztc in the probing itself:
// the map's one-second interval and its high down count go on, not the
// server's 30 s and 5.
#include <gtest/gtest.h>

#include <chrono>

#include "base/schema/map_types.h"
#include "server/monitor/device_work.h"
#include "server/monitor/probe_kinds.h"
#include "server/netmap/element_placement.h"
#include "tests/server/integration/monitoring_fixture.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

class MapSettingsRestartTest : public MonitoringFixture {};

TEST_F(MapSettingsRestartTest, ServicesProbeAtTheirMapsPaceAfterARestart)
{
	NetworkMap map;
	map.name = "fast lab";
	map.probeInterval = 1;
	map.probeDownCount = 50;
	const uint32_t mapId = added(kNetMaps, map);
	const uint32_t device = addDevice("local", "127.0.0.1");
	NetworkMapElement item;
	item.mapID = mapId;
	item.itemType = kDeviceItem;
	item.itemID = device;
	item.itemX = item.itemY = 40;
	added(kElements, item);
	Probe never;
	never.name = "never";
	never.typeID = PROBE_RANDOM;
	never.randomProbability = 0;
	Service s;
	s.deviceID = device;
	s.probeID = added(kProbes, never);
	const uint32_t id = added(kServices, s);
	const uint32_t probesDown = key(TypeIndex::Service, "probesDown");
	// Failing every second, and unstable below the map's down count.
	ASSERT_TRUE(waitService(
		id, [&](const zt::message& m) { return m.get<uint32_t>(probesDown) >= 2; }, 20s));

	ASSERT_EQ(setSettings(false, "data").status, 0);
	ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
	ASSERT_EQ(setSettings(true, "data").status, 0);
	ASSERT_TRUE(waitState("running"));
	const uint32_t after = get(kServices, id).get<uint32_t>(probesDown);
	// At the server's 30 s, no more than one probe would come in this time.
	EXPECT_TRUE(waitService(
		id, [&](const zt::message& m) { return m.get<uint32_t>(probesDown) >= after + 3; }, 20s))
		<< "probed at the map's interval";
	EXPECT_EQ(serviceStatus(get(kServices, id)), uint32_t(SERVICE_UNSTABLE)) << "down only after the map's 50";
}

}  // namespace
}  // namespace wardex::test
