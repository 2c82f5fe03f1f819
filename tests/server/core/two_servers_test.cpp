// Two servers in one process, each on a store directory of its own: each
// server's monitoring engine reaches only the hooks its own maps were handed,
// so a probe result of one records its outage in its own history and runs
// its notification in its own maps; and a server built and dropped beside a
// running one, as an import builds its staging server, leaves the running
// one's monitoring as it was. Each server's syslog listener counts what it
// receives in that server's own traffic counters.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/object/registry.h"
#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "common/maps/log_entries.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/app/server_looper.h"
#include "server/core/server.h"
#include "server/history/history_tables.h"
#include "server/monitor/device_work.h"
#include "server/monitor/monitor_hooks.h"
#include "server/monitor/probe_kinds.h"
#include "server/monitor/service_work.h"
#include "server/notify/notification_kinds.h"
#include "server/outage/outages.h"
#include "server/syslog/syslog_listener.h"
#include "server/syslog/traffic_counters.h"
#include "tests/support/loopback_datagram.h"
#include "tests/support/map_numbers.h"
#include "tests/support/ports.h"
#include "tests/support/recording_looper.h"
#include "tests/support/test_root.h"
#include "tests/support/waiting.h"

namespace {

using RecordingServerLooper = wardex::test::RecordingLooperOf<ServerLooper>;

using mapnumbers::kDevices;
using mapnumbers::kLogEntries;
using mapnumbers::kNetMaps;
using mapnumbers::kNotifications;
using mapnumbers::kProbes;
using mapnumbers::kServerConfigurations;
using mapnumbers::kServices;

// A server opened, loaded and started over dir, serving its own looper.
class RunningServer {
public:
	explicit RunningServer(const std::string& dir) : server_(looper_, [](const std::string&) {})
	{
		::mkdir(dir.c_str(), 0755);
		started_ = server_.openDb(dir) && server_.load();
		if (started_) {
			server_.start();
			looper_.setServing(true);
		}
	}

	bool started() const { return started_; }
	// Adds object as a client would; its id.
	uint32_t add(uint32_t map, BaseObject& object)
	{
		zt::message fields;
		object.save(fields, MASK_CLIENT);
		zt::message reply = looper_.call({map}, zt::CMD_ADDOBJ, fields);
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		return reply.get<uint32_t>(zt::OBJ_ID);
	}
	// A log notification whose lines start with prefix, and a device on the
	// first network map with an echo service told through it, down at its
	// first failure; the service's id.
	uint32_t addNotifiedService(const std::string& prefix)
	{
		Notification n;
		n.name = prefix;
		n.typeID = NOTIFY_LOG;
		n.logPrefix = prefix;
		n.statusList = {0x00000002};  // a new service's first failure
		uint32_t notification = add(kNotifications, n);
		Probe echo;
		echo.name = prefix + " echo";
		echo.typeID = PROBE_ICMP;
		Device d;
		d.name = prefix + " device";
		d.addresses = {inet_addr("127.0.0.1")};
		Service s;
		s.deviceID = add(kDevices, d);
		// As the map's drawing puts it there.
		static_cast<Device*>(server_.findMap(kDevices)->find(s.deviceID))->netMapIDs = {
			server_.findMap(kNetMaps)->next(nullptr)->id};
		s.probeID = add(kProbes, echo);
		s.probeDownCount = 1;
		s.notifyUse = true;
		s.notifyIDs = {notification};
		return add(kServices, s);
	}
	// The result a probe of the service would bring: no answer.
	void failProbe(uint32_t serviceId)
	{
		auto* service = static_cast<ServiceWork*>(server_.findMap(kServices)->find(serviceId));
		ASSERT_NE(service, nullptr);
		service->onProbeResult({nullptr, false, "timeout"});
		EXPECT_EQ(service->status, 2u);  // down
		ASSERT_TRUE(service->device);
		EXPECT_FALSE(service->device->netMapIDs.empty());
		EXPECT_NE(notifierOf(server_.catalogue()->services()), nullptr);
	}
	// Switches the server's syslog listener on at port, as a client sets the configuration.
	void listenForSyslog(uint16_t port)
	{
		const ObjectInterface* type = typeInterface(TypeIndex::ServerConfiguration);
		zt::message m;
		m.insert(type->findProperty("syslogEnabled")->key, true);
		m.insert(type->findProperty("syslogPort")->key, uint32_t(port));
		m.insert(zt::OBJ_ID, server_.getConfig()->id);
		zt::message reply = looper_.call({kServerConfigurations}, zt::CMD_SETOBJ, m);
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	}
	const TrafficValues& traffic() const { return server_.traffic().values(); }
	bool holdsOutageOf(uint32_t serviceId) const
	{
		return server_.history()->outages().outages().record(serviceId) != nullptr;
	}
	std::vector<std::string> logged() const
	{
		std::vector<std::string> out;
		for (LogEntryWork* entry : static_cast<LogEntries*>(server_.findMap(kLogEntries))->arrivalOrder())
			out.push_back(entry->name);
		return out;
	}

private:
	RecordingServerLooper looper_;
	Server server_;
	bool started_ = false;
};

bool anyStartsWith(const std::vector<std::string>& lines, const std::string& prefix)
{
	for (const std::string& line : lines)
		if (line.rfind(prefix, 0) == 0)
			return true;
	return false;
}

class TwoServersTest : public ::testing::Test {
protected:
	std::string store(const std::string& name) const { return root("/" + name); }

	wardex::test::TestRoot root;
	Common common;
};

TEST_F(TwoServersTest, AProbeResultOfOneServerStaysInItsOwnStoreAndMaps)
{
	RunningServer first(store("first"));
	RunningServer second(store("second"));
	ASSERT_TRUE(first.started());
	ASSERT_TRUE(second.started());
	uint32_t service = first.addNotifiedService("first");

	first.failProbe(service);

	EXPECT_TRUE(first.holdsOutageOf(service));
	EXPECT_FALSE(second.holdsOutageOf(service));
	EXPECT_TRUE(anyStartsWith(first.logged(), "first: Service first echo on first device is now down"))
		<< testing::PrintToString(first.logged());
	EXPECT_FALSE(anyStartsWith(second.logged(), "first:")) << testing::PrintToString(second.logged());
}

TEST_F(TwoServersTest, AServerBuiltAndDroppedBesideARunningOneLeavesItsMonitoringAlone)
{
	RunningServer running(store("running"));
	ASSERT_TRUE(running.started());
	uint32_t service = running.addNotifiedService("running");
	{
		// As an import builds its staging server over another directory.
		RecordingServerLooper stagingLooper;
		Server staging(stagingLooper, [](const std::string&) {});
		::mkdir(store("staging").c_str(), 0755);
		ASSERT_TRUE(staging.openDb(store("staging")));
		ASSERT_TRUE(staging.load());
	}

	running.failProbe(service);

	EXPECT_TRUE(running.holdsOutageOf(service));
	EXPECT_TRUE(anyStartsWith(running.logged(), "running: Service running echo on running device is now down"))
		<< testing::PrintToString(running.logged());
}

TEST_F(TwoServersTest, EachServerCountsTheDatagramsOfItsOwnListener)
{
	setSyslogListenAddress(htonl(INADDR_LOOPBACK));
	RunningServer first(store("first"));
	RunningServer second(store("second"));
	ASSERT_TRUE(first.started());
	ASSERT_TRUE(second.started());
	const uint16_t firstPort = wardex::test::reservedPort(), secondPort = wardex::test::reservedPort();
	first.listenForSyslog(firstPort);
	second.listenForSyslog(secondPort);

	auto send = [](uint16_t port, const std::string& text) {
		EXPECT_EQ(wardex::test::sendToLoopback(-1, port, text), ssize_t(text.size()));
	};
	send(firstPort, "twelve bytes");
	send(secondPort, "five!");
	send(secondPort, "and seven!");
	// Both listeners wait on the process's runner.
	EXPECT_TRUE(wardex::test::serveUntil(*zt::getRunner(),
		[&] { return first.traffic()[kDatagramsCounter] + second.traffic()[kDatagramsCounter] == 3; }));

	EXPECT_EQ(first.traffic()[kReceivedBytesCounter], 12u);
	EXPECT_EQ(first.traffic()[kDatagramsCounter], 1u);
	EXPECT_EQ(second.traffic()[kReceivedBytesCounter], 15u);
	EXPECT_EQ(second.traffic()[kDatagramsCounter], 2u);
	EXPECT_EQ(first.traffic()[kSentBytesCounter] + second.traffic()[kSentBytesCounter], 0u);
	setSyslogListenAddress(0);
}

}  // namespace
