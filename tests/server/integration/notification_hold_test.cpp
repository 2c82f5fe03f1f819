// A device on no network map notifies nothing, as an operator sees it through
// ztc and wardex's log: its services' changes run none of the
// configuration's notifications, the log says why once for the device, and
// once the device stands on a map its next change notifies; when its element
// is set to draw another device, it is on no map again.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/schema/map_types.h"
#include "server/monitor/device_work.h"
#include "server/monitor/probe_kinds.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/support/log_files.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHeld = "Device \"lonely\" (#";
constexpr const char* kHeldWhy = "): notifications held: the device is on no network map";

class NotificationHoldTest : public MonitoringFixture {
protected:
	bool reaches(uint32_t id, uint32_t status)
	{
		return waitService(
			id, [&](const zt::message& m) { return serviceStatus(m) == status; }, 30s);
	}
	std::string logEntries() { return ztc({kLogEntries, "--all"}).out; }
};

TEST_F(NotificationHoldTest, ADeviceOnNoMapHoldsItsNotificationsSaysSoOnceAndNotifiesFromAMap)
{
	TcpResponder peer(TcpScript{});
	const uint32_t device = addDevice("lonely", "127.0.0.1");
	// Two services down at their first failure: two changes, one line.
	std::vector<uint32_t> services;
	for (const char* name : {"first closed", "second closed"})
		services.push_back(addService(device, addConnectProbe(name, reservedPort()), 1));
	for (uint32_t s : services)
		ASSERT_TRUE(reaches(s, SERVICE_DOWN)) << zt::toJson(get(kServices, s));
	const std::string line = kHeld + std::to_string(device) + kHeldWhy;
	EXPECT_TRUE(eventually([&] { return wardex->log().find(line) != std::string::npos; })) << wardex->log();
	// Another change of a service held the same way.
	zt::message port;
	port.insert(key(TypeIndex::Service, "probePort"), uint32_t(peer.port()));
	ASSERT_EQ(set(kServices, services[0], port).status, 0);
	ASSERT_TRUE(reaches(services[0], SERVICE_UP));
	EXPECT_EQ(occurrences(wardex->log(), kHeldWhy), 1u) << wardex->log();
	EXPECT_EQ(logEntries().find("on lonely is now"), std::string::npos) << logEntries();

	NetworkMap m;
	m.name = "m";
	NetworkMapElement e;
	e.mapID = added(kNetMaps, m);
	e.itemID = device;
	const uint32_t element = added(kElements, e);
	ASSERT_NE(element, BADID);
	ASSERT_EQ(set(kServices, services[1], port).status, 0);
	ASSERT_TRUE(reaches(services[1], SERVICE_UP));
	EXPECT_TRUE(eventually([&] {
		return logEntries().find("syslog: Service second closed on lonely is now up") != std::string::npos;
	})) << logEntries();
	EXPECT_EQ(occurrences(wardex->log(), kHeldWhy), 1u) << wardex->log();

	// Its element set to draw another device: "lonely" is on no map again,
	// and its next change is held and said so again.
	zt::message redraw;
	redraw.insert(key(TypeIndex::NetworkMapElement, "itemID"), addDevice("other", "127.0.0.2"));
	ASSERT_EQ(set(kElements, element, redraw).status, 0);
	zt::message closed;
	closed.insert(key(TypeIndex::Service, "probePort"), uint32_t(reservedPort()));
	ASSERT_EQ(set(kServices, services[0], closed).status, 0);
	ASSERT_TRUE(reaches(services[0], SERVICE_DOWN));
	EXPECT_TRUE(eventually([&] { return occurrences(wardex->log(), kHeldWhy) == 2; })) << wardex->log();
	EXPECT_EQ(logEntries().find("first closed on lonely is now down"), std::string::npos) << logEntries();
}

}  // namespace
}  // namespace wardex::test
