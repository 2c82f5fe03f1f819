// The probe settings a service inherits from its device's network map across
// a restart: a device's maps are not stored with it and the elements load
// after the services, so each service must learn its map once the elements
// come, with its first probe drawn within the interval it really has.
#include <gtest/gtest.h>

#include "base/object/interface.h"
#include "base/schema/map_types.h"
#include "platform/courier/clock.h"
#include "server/monitor/service_work.h"
#include "server/netmap/element_placement.h"
#include "tests/server/app/app_fixture.h"

namespace apptest {
namespace {

using zt::message;

// 0: not set at that level.
struct Level {
	uint32_t interval = 0, timeout = 0, downCount = 0;
};

struct Inheritance {
	const char* name;
	bool onMap;
	Level device, service;
	uint32_t interval, timeout, downCount;  // effective
};

// The map: 5 s, 3 s, 4 probes; the server keeps its 30 s and 10 s.
const Inheritance kCases[] = {
	{"map only", true, {}, {}, 5, 3, 4},
	{"device over map", true, {20, 0, 2}, {}, 20, 3, 2},
	{"service over both", true, {20, 0, 2}, {8, 6, 0}, 8, 6, 2},
	{"on no map", false, {}, {}, 30, 10, 0},
};

struct Effective {
	bool enabled;
	uint32_t interval, timeout, downCount;
	bool operator==(const Effective&) const = default;
};

void PrintTo(const Effective& e, std::ostream* os)
{
	*os << (e.enabled ? "on " : "off ") << e.interval << "/" << e.timeout << "/" << e.downCount;
}

class InheritedSettingsRestartTest : public AppFixture {
protected:
	static void put(message& m, TypeIndex type, const Level& level)
	{
		for (auto [name, value] : {std::pair{"probeInterval", level.interval}, {"probeTimeout", level.timeout},
				 {"probeDownCount", level.downCount}})
			if (value)
				m.insert(key(type, name), value);
	}
	uint32_t addMap(const char* name, bool probing)
	{
		message m;
		m.insert(zt::OBJ_NAME, std::string(name));
		put(m, TypeIndex::NetworkMap, {5, 3, 4});
		m.insert(key(TypeIndex::NetworkMap, "probeEnabled"), probing);
		return add(kNetMaps, m);
	}
	// A device (on map unless BADID) with one service; the service's id.
	uint32_t addService(const std::string& name, uint32_t map, const Level& device, const Level& service)
	{
		message d;
		d.insert(zt::OBJ_NAME, name);
		put(d, TypeIndex::Device, device);
		uint32_t deviceId = add(kDevices, d);
		message s;
		s.insert(key(TypeIndex::Service, "deviceID"), deviceId);
		s.insert(key(TypeIndex::Service, "probeID"), app->server()->findMap(kProbes)->next(nullptr)->id);
		put(s, TypeIndex::Service, service);
		uint32_t id = add(kServices, s);
		if (map != BADID)
			drawDevice(map, deviceId);
		return id;
	}
	ServiceWork* service(uint32_t id)
	{
		return dynamic_cast<ServiceWork*>(app->server()->findMap(kServices)->find(id));
	}
	Effective effective(uint32_t id)
	{
		ServiceWork* s = service(id);
		EXPECT_NE(s, nullptr);
		return s ? Effective{s->effectiveEnabled, s->effectiveInterval, s->effectiveTimeout, s->effectiveDownCount}
				 : Effective{};
	}
	void restart()
	{
		apply(false, "data");
		apply(true, "data");
		ASSERT_TRUE(app->serverStarted());
	}

	zt::ManualClock clock{1000000, int64_t(1700000000) * 1000};
};

TEST_F(InheritedSettingsRestartTest, ServicesKeepWhatTheyInheritAfterARestart)
{
	apply(true, "data");
	ASSERT_TRUE(app->serverStarted());
	const uint32_t map = addMap("lab", true);
	std::vector<std::pair<uint32_t, Effective>> before;
	for (const Inheritance& c : kCases) {
		uint32_t id = addService(c.name, c.onMap ? map : BADID, c.device, c.service);
		before.emplace_back(id, effective(id));
		uint32_t defaultDownCount = app->server()->getConfig()->probeDownCount;
		EXPECT_EQ(before.back().second,
			(Effective{true, c.interval, c.timeout, c.downCount ? c.downCount : defaultDownCount}))
			<< c.name;
	}
	restart();
	for (size_t i = 0; i < before.size(); i++)
		EXPECT_EQ(effective(before[i].first), before[i].second) << kCases[i].name;
}

TEST_F(InheritedSettingsRestartTest, AMapWithProbingOffKeepsItsServicesQuietAfterARestart)
{
	apply(true, "data");
	const uint32_t id = addService("quiet", addMap("off", false), {}, {});
	EXPECT_FALSE(effective(id).enabled);
	restart();
	EXPECT_FALSE(effective(id).enabled);
	EXPECT_FALSE(service(id)->probeTimer.isActive()) << "no probe waits";
	clock.advance(60000);
	EXPECT_EQ(service(id)->probeStartSeconds, 0u) << "none ran";
}

// The load schedules a service before its map is known: the first probe is
// drawn again within the map's interval rather than the server's 30 s.
TEST_F(InheritedSettingsRestartTest, TheFirstProbeAfterARestartComesWithinTheMapsInterval)
{
	apply(true, "data");
	const uint32_t map = addMap("fast", true);
	std::vector<uint32_t> ids;
	for (int i = 0; i < 8; i++)
		ids.push_back(addService("dev" + std::to_string(i), map, {}, {}));
	restart();
	clock.advance(5000);
	for (uint32_t id : ids)
		EXPECT_NE(service(id)->probeStartSeconds, 0u) << "service " << id << " probed within 5 s";
}

}  // namespace
}  // namespace apptest
