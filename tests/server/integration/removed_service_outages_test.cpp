// Services removed while the server probes them, alone or with their
// device or probe, leave no outage state behind: after many removals and re-adds the
// outage records the counters command reports are those of the live services
// only, and the database keeps outage rows of live services only. Half the
// services answer (ping on loopback); the other half are TCP probes of a
// port that takes the connection and never speaks, so a probe is nearly
// always on its way when its service goes, and its late answer must not
// bring the record back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "server/monitor/device_work.h"
#include "server/settings/settings_commands.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/support/ports.h"
#include "tests/support/sqlite_cli.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kCycles = 3;

// A TCP port on one loopback address that takes connections into its
// backlog and never reads or writes: a probe waiting for a greeting there
// ends by its time-out.
class SilentAddressListener {
public:
	SilentAddressListener(const std::string& address, uint16_t port)
	{
		fd_ = socket(AF_INET, SOCK_STREAM, 0);
		int yes = 1;
		setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
		sockaddr_in at{};
		at.sin_family = AF_INET;
		at.sin_port = htons(port);
		at.sin_addr.s_addr = inet_addr(address.c_str());
		listening = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd_, 256) == 0;
	}
	~SilentAddressListener()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	SilentAddressListener(const SilentAddressListener&) = delete;
	SilentAddressListener& operator=(const SilentAddressListener&) = delete;

	bool listening = false;

private:
	int fd_ = -1;
};

// One probed service and the device it runs on.
struct Slot {
	std::string address;
	uint32_t probe = BADID;
	bool ownsProbe = false;  // no other service uses its probe
	uint32_t device = BADID;
	uint32_t service = BADID;
};

class RemovedServiceOutagesTest : public MonitoringFixture {
protected:
	// A service probed every 2 s with a 1 s time-out, down at its first failure.
	uint32_t probedService(const Slot& slot)
	{
		Service s;
		s.deviceID = slot.device;
		s.probeID = slot.probe;
		s.probeInterval = 2;
		s.probeTimeout = 1;
		s.probeDownCount = 1;
		return added(kServices, s);
	}
	// A TCP probe of port waiting for a greeting, named anew each time.
	uint32_t silentProbe()
	{
		Probe greeting;
		greeting.name = "silent greeting " + std::to_string(++probesMade);
		greeting.typeID = PROBE_TCP;
		greeting.tcpFirstReceive = true;
		greeting.tcpReceive1 = "^.";
		greeting.defaultPort = port;
		return added(kProbes, greeting);
	}
	// Whether the service has had a result, so the outage history holds its state.
	bool reported(uint32_t service)
	{
		return waitService(service, [&](const zt::message& m) {
			uint32_t status = serviceStatus(m);
			return status == SERVICE_UP || status == SERVICE_DOWN;
		});
	}

	uint16_t port = 0;  // where the silent listeners are
	uint32_t probesMade = 0;
};

TEST_F(RemovedServiceOutagesTest, RemovedServicesLeaveNoOutageRecordsOrRows)
{
	port = reservedPort();
	const uint32_t ping = probeId("ping");
	ASSERT_NE(ping, BADID);
	// The ping services share the built-in probe; each silent one has a
	// probe of its own, which can go with it.
	std::vector<Slot> slots = {{"127.0.3.1", ping}, {"127.0.3.2", ping}, {"127.0.2.1"}, {"127.0.2.2"}};
	std::vector<std::unique_ptr<SilentAddressListener>> listeners;
	for (Slot& slot : slots) {
		if (slot.probe == BADID) {
			listeners.push_back(std::make_unique<SilentAddressListener>(slot.address, port));
			ASSERT_TRUE(listeners.back()->listening) << slot.address;
			slot.ownsProbe = true;
			slot.probe = silentProbe();
			ASSERT_NE(slot.probe, BADID);
		}
		slot.device = addDevice("host " + slot.address, slot.address.c_str());
		ASSERT_NE(slot.device, BADID);
		slot.service = probedService(slot);
		ASSERT_NE(slot.service, BADID);
	}

	// The roads a user takes to remove a service: the service itself, its
	// device with every service on it, or its probe with every service of
	// it. Each puts a new one in its place.
	const struct {
		const char* road;
		bool ownProbeOnly;  // the built-in probe stays: its services take other roads
		std::function<void(Slot&)> replace;
	} kRoads[] = {
		{"the service removed", false,
			[&](Slot& slot) {
				ASSERT_EQ(command(kServices, slot.service, zt::CMD_REMOVEOBJ).status, 0);
				slot.service = probedService(slot);
			}},
		{"its device removed", false,
			[&](Slot& slot) {
				ASSERT_EQ(command(kDevices, slot.device, zt::CMD_REMOVEOBJ).status, 0);
				slot.device = addDevice("host " + slot.address, slot.address.c_str());
				slot.service = probedService(slot);
			}},
		{"its probe removed", true,
			[&](Slot& slot) {
				ASSERT_EQ(command(kProbes, slot.probe, zt::CMD_REMOVEOBJ).status, 0);
				slot.probe = silentProbe();
				slot.service = probedService(slot);
			}},
	};
	std::set<uint32_t> removed;
	for (uint32_t cycle = 0; cycle < kCycles; cycle++)
		for (const auto& road : kRoads)
			for (Slot& slot : slots) {
				if (road.ownProbeOnly && !slot.ownsProbe)
					continue;
				SCOPED_TRACE(std::string(road.road) + " at " + slot.address + ", cycle " + std::to_string(cycle));
				ASSERT_TRUE(reported(slot.service)) << zt::toJson(get(kServices, slot.service));
				removed.insert(slot.service);
				ASSERT_NO_FATAL_FAILURE(road.replace(slot));
				ASSERT_NE(slot.service, BADID);
			}

	std::set<uint32_t> live;
	for (const Slot& slot : slots) {
		ASSERT_TRUE(reported(slot.service)) << zt::toJson(get(kServices, slot.service));
		live.insert(slot.service);
	}
	// Two more rounds of every live service, in which a late answer for a
	// removed one would have come back.
	const uint64_t taken = counters().get<uint64_t>(SETTINGS_COUNT_CHANGES_TAKEN);
	zt::message now;
	ASSERT_TRUE(eventually(
		[&] {
			now = counters();
			return now.get<uint64_t>(SETTINGS_COUNT_CHANGES_TAKEN) >= taken + 2 * slots.size();
		},
		60s, 200ms))
		<< zt::toJson(now);
	EXPECT_EQ(now.get<uint32_t>(SETTINGS_COUNT_OUTAGE_RECORDS), slots.size()) << zt::toJson(now);
	EXPECT_EQ(now.get<uint32_t>(SETTINGS_COUNT_OUTAGES_WAITING), 0u) << zt::toJson(now);

	// Disabling closes the database with a last commit; then the file holds
	// outage rows of the silent services that live, none of those removed.
	ASSERT_EQ(setSettings(false, "data").status, 0);
	ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
	std::istringstream rows(sqliteCli(dataDir() + "/wardex.db", "SELECT DISTINCT serviceID FROM outages;"));
	std::set<uint32_t> withRows;
	for (uint32_t id; rows >> id;)
		withRows.insert(id);
	EXPECT_FALSE(withRows.empty()) << "the silent services went down";
	for (uint32_t id : withRows) {
		EXPECT_TRUE(live.count(id)) << "outage rows of service " << id << (removed.count(id) ? ", removed" : "");
	}
}

}  // namespace
}  // namespace wardex::test
