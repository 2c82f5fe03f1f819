// A running service follows what a client sets through ztc at once, without
// a restart: its probe, its device, its port, interval, time-out, down count
// and enabled flag, its device's address, its probe's expected text, and the
// notify lists of its network map and of a notification group. A peer on
// 127.0.0.1 greets every connection; each set of the table points the
// service where nothing answers as expected (or lets it probe at last), and
// its status, its device's counts and the events log show that it followed.
// A set that would give a device two services of one probe is refused and
// changes nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "server/monitor/device_work.h"
#include "server/monitor/probe_kinds.h"
#include "server/notify/notification_kinds.h"
#include "server/rules/service_rules.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/server/integration/monitoring_fixture.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

class RunningServiceSetsTest : public MonitoringFixture {
protected:
	void SetUp() override
	{
		MonitoringFixture::SetUp();
		if (HasFatalFailure())
			return;
		peer = std::make_unique<TcpResponder>(TcpScript{}.greet("hello\r\n"));
		closedPort = reservedPort();
		greeting = tcpProbe("greeting", peer->port(), "^hello");
		closed = tcpProbe("closed", closedPort, "");
		// Accepts and never greets: the probe waits out its time-out.
		quiet = tcpProbe("quiet", silent.port(), "^hello");
		home = addDevice("home", "127.0.0.1");
		// Nothing listens there: the peer is on 127.0.0.1 only.
		away = addDevice("away", "127.0.0.2");
		// On a map, so that its services notify; the map's own list is off.
		NetworkMap m;
		m.name = "live";
		map = added(kNetMaps, m);
		NetworkMapElement e;
		e.mapID = map;
		e.itemID = home;
		ASSERT_NE(added(kElements, e), BADID);
		Notification n;
		n.name = "live";
		n.typeID = NOTIFY_LOG;
		n.logPrefix = "live";
		live = added(kNotifications, n);
		Notification g;
		g.name = "live group";
		g.typeID = NOTIFY_GROUP;
		group = added(kNotifications, g);
	}

	// A TCP probe of port that expects expected first, or only connects.
	uint32_t tcpProbe(const char* name, uint16_t port, const char* expected)
	{
		Probe p;
		p.name = name;
		p.typeID = PROBE_TCP;
		p.defaultPort = port;
		p.tcpOnlyConnect = *expected == 0;
		p.tcpFirstReceive = !p.tcpOnlyConnect;
		p.tcpReceive1 = expected;
		return added(kProbes, p);
	}
	ZtcResult setOne(const char* path, TypeIndex type, uint32_t id, const char* field, uint32_t value)
	{
		zt::message m;
		m.insert(key(type, field), value);
		return set(path, id, m);
	}
	ZtcResult setService(uint32_t id, const char* field, uint32_t value)
	{
		return setOne(kServices, TypeIndex::Service, id, field, value);
	}
	bool reaches(uint32_t id, uint32_t status, std::chrono::seconds within = 30s)
	{
		return waitService(
			id, [&](const zt::message& m) { return serviceStatus(m) == status; }, within);
	}
	uint32_t served(uint32_t id, const char* field)
	{
		return get(kServices, id).get<uint32_t>(key(TypeIndex::Service, field));
	}
	uint32_t deviceCounter(uint32_t device, const char* field)
	{
		return get(kDevices, device).get<uint32_t>(key(TypeIndex::Device, field));
	}
	// A notify list of the object at path: on, with the notifications ids.
	ZtcResult setNotifyList(const char* path, TypeIndex type, uint32_t id, std::vector<uint32_t> ids)
	{
		zt::message m;
		m.insert(key(type, "notifyUse"), true);
		m.insert_vector(key(type, "notifyIDs"), std::move(ids));
		return set(path, id, m);
	}
	// Whether the events log shows a line holding text.
	bool logged(const std::string& text)
	{
		return eventually([&] { return ztc({kLogEntries, "--all"}).out.find(text) != std::string::npos; }, 10s);
	}

	std::unique_ptr<TcpResponder> peer;
	SilentListener silent;
	uint16_t closedPort = 0;
	uint32_t greeting = BADID, closed = BADID, quiet = BADID, home = BADID, away = BADID;
	uint32_t map = BADID, live = BADID, group = BADID;
};

TEST_F(RunningServiceSetsTest, PingServiceSwitchedToATcpProbeOnAClosedPortGoesDown)
{
	uint32_t ping = probeId("ping");
	ASSERT_NE(ping, BADID);
	uint32_t id = addService(home, ping, 2);
	ASSERT_TRUE(reaches(id, SERVICE_UP)) << zt::toJson(get(kServices, id));

	ASSERT_EQ(setService(id, "probeID", closed).status, 0);
	EXPECT_TRUE(reaches(id, SERVICE_DOWN))
		<< "within its interval of 5 s and down count of 2: " << zt::toJson(get(kServices, id));
	EXPECT_EQ(served(id, "probeID"), closed);
	EXPECT_EQ(deviceCounter(home, "servicesDown"), 1u);
}

class LiveSetTest;

// What a service starts with, and the set it then follows.
struct LiveSet {
	const char* name;
	uint32_t interval = 5, downCount = 1;
	uint32_t timeout = 0;  // 0: the server's
	bool enabled = true;
	bool quiet = false;     // probed with the probe whose peer never greets
	bool peerGone = false;  // the peer stops before the set
	uint32_t before;        // the status the set finds
	std::function<ZtcResult(LiveSetTest&, uint32_t service)> set;
	uint32_t after;
	const char* logged = nullptr;  // what the events log then shows
};

void PrintTo(const LiveSet& c, std::ostream* os) { *os << c.name; }

class LiveSetTest : public RunningServiceSetsTest, public testing::WithParamInterface<LiveSet> {
public:
	static std::vector<LiveSet> cases();
};

std::vector<LiveSet> LiveSetTest::cases()
{
	using T = LiveSetTest;
	return {
		{.name = "probe",
			.before = SERVICE_UP,
			.set = [](T& t, uint32_t s) { return t.setService(s, "probeID", t.closed); },
			.after = SERVICE_DOWN},
		{.name = "device",
			.before = SERVICE_UP,
			.set = [](T& t, uint32_t s) { return t.setService(s, "deviceID", t.away); },
			.after = SERVICE_DOWN},
		{.name = "port",
			.before = SERVICE_UP,
			.set = [](T& t, uint32_t s) { return t.setService(s, "probePort", t.closedPort); },
			.after = SERVICE_DOWN},
		{.name = "interval",
			.interval = 3600,
			.peerGone = true,
			.before = SERVICE_UP,
			.set = [](T& t, uint32_t s) { return t.setService(s, "probeInterval", 2); },
			.after = SERVICE_DOWN},
		{.name = "time out",
			.interval = 600,
			.timeout = 599,
			.quiet = true,
			.before = SERVICE_UNKNOWN,
			.set = [](T& t, uint32_t s) { return t.setService(s, "probeTimeout", 1); },
			.after = SERVICE_DOWN},
		{.name = "down count",
			.interval = 2,
			.downCount = 1000,
			.peerGone = true,
			.before = SERVICE_UNSTABLE,
			.set = [](T& t, uint32_t s) { return t.setService(s, "probeDownCount", 1); },
			.after = SERVICE_DOWN},
		{.name = "enabled",
			.enabled = false,
			.before = SERVICE_UNKNOWN,
			.set =
				[](T& t, uint32_t s) {
					zt::message m;
					m.insert(key(TypeIndex::Service, "enabled"), true);
					return t.set(kServices, s, m);
				},
			.after = SERVICE_UP},
		{.name = "device address",
			.before = SERVICE_UP,
			.set =
				[](T& t, uint32_t) {
					zt::message m;
					m.insert_vector(key(TypeIndex::Device, "addresses"),
						std::vector<zt::Be32>{zt::Be32{inet_addr("127.0.0.2")}});
					return t.set(kDevices, t.home, m);
				},
			.after = SERVICE_DOWN},
		{.name = "expected text",
			.before = SERVICE_UP,
			.set =
				[](T& t, uint32_t) {
					zt::message m;
					m.insert(key(TypeIndex::Probe, "tcpReceive1"), std::string("^goodbye"));
					return t.set(kProbes, t.greeting, m);
				},
			.after = SERVICE_DOWN},
		// The map's notify list, then a port where nothing listens.
		{.name = "network map notify list",
			.before = SERVICE_UP,
			.set =
				[](T& t, uint32_t s) {
					ZtcResult r = t.setNotifyList(kNetMaps, TypeIndex::NetworkMap, t.map, {t.live});
					return r.status != 0 ? r : t.setService(s, "probePort", t.closedPort);
				},
			.after = SERVICE_DOWN,
			.logged = "live: Service greeting on home is now down"},
		// The service notifies an empty group; the group's list, then the port.
		{.name = "notification notify list",
			.before = SERVICE_UP,
			.set =
				[](T& t, uint32_t s) {
					ZtcResult r = t.setNotifyList(kServices, TypeIndex::Service, s, {t.group});
					zt::message members;
					members.insert_vector(key(TypeIndex::Notification, "groupNotifyIDs"),
						std::vector<uint32_t>{t.live});
					if (r.status == 0)
						r = t.set(kNotifications, t.group, members);
					return r.status != 0 ? r : t.setService(s, "probePort", t.closedPort);
				},
			.after = SERVICE_DOWN,
			.logged = "live: Service greeting on home is now down"},
	};
}

TEST_P(LiveSetTest, RunningServiceFollowsTheSet)
{
	const LiveSet& c = GetParam();
	Service s;
	s.deviceID = home;
	s.probeID = c.quiet ? quiet : greeting;
	s.probeInterval = c.interval;
	s.probeTimeout = c.timeout;
	s.probeDownCount = c.downCount;
	s.enabled = c.enabled;
	uint32_t id = added(kServices, s);
	if (c.before != SERVICE_UNKNOWN) {
		ASSERT_TRUE(reaches(id, SERVICE_UP)) << zt::toJson(get(kServices, id));
	}
	if (c.peerGone)
		peer.reset();
	ASSERT_TRUE(reaches(id, c.before)) << zt::toJson(get(kServices, id));

	ZtcResult r = c.set(*this, id);
	ASSERT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_TRUE(reaches(id, c.after)) << zt::toJson(get(kServices, id));
	if (c.logged) {
		EXPECT_TRUE(logged(c.logged)) << ztc({kLogEntries, "--all"}).out;
	}

	// Counted on the device it names, and only there.
	uint32_t named = served(id, "deviceID");
	const char* counter = c.after == SERVICE_UP ? "servicesUp" : "servicesDown";
	EXPECT_EQ(deviceCounter(named, "servicesCount"), 1u);
	EXPECT_EQ(deviceCounter(named, counter), 1u);
	EXPECT_EQ(deviceCounter(named == home ? away : home, "servicesCount"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, LiveSetTest, testing::ValuesIn(LiveSetTest::cases()),
	[](const testing::TestParamInfo<LiveSet>& info) {
		std::string name = info.param.name;
		for (char& ch : name)
			if (ch == ' ')
				ch = '_';
		return name;
	});

TEST_F(RunningServiceSetsTest, SetGivingADeviceTwoServicesOfOneProbeIsRefused)
{
	uint32_t first = addService(home, greeting, 1);
	uint32_t second = addService(home, closed, 1);
	uint32_t elsewhere = addService(away, greeting, 1);
	ASSERT_TRUE(reaches(first, SERVICE_UP));
	ASSERT_TRUE(reaches(second, SERVICE_DOWN));

	struct Refused {
		uint32_t service;
		const char* field;
		uint32_t value;
	} refusals[] = {{second, "probeID", greeting}, {elsewhere, "deviceID", home}};
	for (const Refused& r : refusals) {
		uint32_t before = served(r.service, r.field);
		ZtcResult reply = setService(r.service, r.field, r.value);
		EXPECT_NE(reply.status, 0) << r.field;
		EXPECT_NE(reply.out.find(kDuplicateServiceText), std::string::npos) << reply.out << reply.err;
		EXPECT_EQ(served(r.service, r.field), before) << r.field;
	}
	EXPECT_EQ(deviceCounter(home, "servicesCount"), 2u);
	EXPECT_EQ(deviceCounter(away, "servicesCount"), 1u);
	// Still probed with what it had: the closed port.
	EXPECT_EQ(serviceStatus(get(kServices, second)), SERVICE_DOWN);
}

}  // namespace
}  // namespace wardex::test
