// Services that wait for their device, as a client sees them through ztc:
// undoing a device's removal brings the device back with its services
// probing, and a service pointed at an id no device has is probed on the
// device a client then adds under that id. A TCP connect probe shows which
// device is probed: a peer listens on 127.0.0.1 only, so a probe of any
// other loopback address, or of 127.0.0.1 once the peer is gone, fails.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <memory>

#include "common/maps/handlers.h"
#include "server/monitor/device_work.h"
#include "server/monitor/probe_kinds.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/server/integration/monitoring_fixture.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

class DeviceArrivalTest : public MonitoringFixture {
protected:
	void SetUp() override
	{
		MonitoringFixture::SetUp();
		if (HasFatalFailure())
			return;
		peer = std::make_unique<TcpResponder>(TcpScript{});
		probe = addConnectProbe("connect", peer->port());
		home = addDevice("home", "127.0.0.1");
	}

	// A service of the connect probe on device, down at its first failure.
	uint32_t connectService(uint32_t device) { return addService(device, probe, 1); }
	bool reaches(uint32_t service, uint32_t status)
	{
		return waitService(
			service, [&](const zt::message& m) { return serviceStatus(m) == status; }, 20s);
	}
	uint32_t deviceCounter(uint32_t device, const char* field)
	{
		return get(kDevices, device).get<uint32_t>(key(TypeIndex::Device, field));
	}
	int undo() { return ztc({kRoot, "--cmd", std::to_string(HANDLERS_CMD_UNDO), "{}"}).status; }

	std::unique_ptr<TcpResponder> peer;
	uint32_t probe = BADID, home = BADID;
};

TEST_F(DeviceArrivalTest, UndoOfADeviceRemovalBringsBackItsServicesProbing)
{
	uint32_t service = connectService(home);
	ASSERT_TRUE(reaches(service, SERVICE_UP));
	ASSERT_EQ(command(kDevices, home, zt::CMD_REMOVEOBJ).status, 0);
	EXPECT_NE(command(kServices, service, zt::CMD_GETOBJ).status, 0) << "the service left with its device";

	// Back, the service says what it said when it left; only a new probe can
	// tell that the peer has gone since.
	peer.reset();
	ASSERT_EQ(undo(), 0);
	EXPECT_TRUE(reaches(service, SERVICE_DOWN));
	EXPECT_EQ(deviceCounter(home, "servicesCount"), 1u);
	EXPECT_EQ(deviceCounter(home, "servicesDown"), 1u);
}

TEST_F(DeviceArrivalTest, ServiceMovedToAnIdIsProbedOnTheDeviceAddedThere)
{
	uint32_t service = connectService(home);
	ASSERT_TRUE(reaches(service, SERVICE_UP));
	// An id that is free and in range: that of a device that came and went.
	uint32_t elsewhere = addDevice("gone", "127.0.0.2");
	ASSERT_EQ(command(kDevices, elsewhere, zt::CMD_REMOVEOBJ).status, 0);

	zt::message move;
	move.insert(key(TypeIndex::Service, "deviceID"), elsewhere);
	ASSERT_EQ(set(kServices, service, move).status, 0);
	Device d;
	d.id = elsewhere;
	d.name = "elsewhere";
	d.addresses = {inet_addr("127.0.0.2")};
	ASSERT_EQ(added(kDevices, d), elsewhere);

	// Its probes now go to 127.0.0.2, where nothing listens.
	EXPECT_TRUE(reaches(service, SERVICE_DOWN));
	EXPECT_EQ(deviceCounter(elsewhere, "servicesCount"), 1u);
	EXPECT_EQ(deviceCounter(elsewhere, "servicesDown"), 1u);
}

}  // namespace
}  // namespace wardex::test
