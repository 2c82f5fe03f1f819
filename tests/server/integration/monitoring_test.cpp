// The monitoring engine as a client sees it, through ztc against courierd,
// talmord, probeagent and wardex: a ping service that goes up, unstable and
// down with an outage row when its host stops answering, TCP, UDP and DNS
// probes against real peers on loopback, logic and random probes, the
// refusals, and the reprobe, acknowledge and unacknowledge commands.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>

#include "server/monitor/bus_runners.h"
#include "server/monitor/device_work.h"
#include "server/rules/probe_defaults.h"
#include "server/rules/service_rules.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/server/integration/silent_host_network.h"
#include "tests/support/peer_start.h"
#include "tests/support/sqlite_cli.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

// The tests drive real probes and read back what the server made of them. One fixture runs talmord
// inside its own network namespace, so that a device can be moved to an address that stays silent;
// the other starts an HTTP and a DNS peer on loopback and keeps one port closed. A test adds a
// probe and a service, waits for a status through polling, then compares the status, problem text
// or device counts. Peers must answer before the first service is added, since there one failure
// is enough for down.
constexpr const char* kSilentHost = "198.51.100.2";

// A query for host.test, type A.
const std::string kHostQuery("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x04host\x04test\x00\x00\x01\x00\x01",
	27);

// Whether a peer on loopback port answers yet: a TCP connection, or a
// datagram answered within 200 ms.
bool answers(uint16_t port, int type, const std::string& datagram = "")
{
	int fd = ::socket(AF_INET, type, 0);
	if (fd < 0)
		return false;
	// 200,000 microseconds: without a receive time-out, a datagram nobody answers would block recv
	// and with it the caller's polling.
	timeval wait{0, 200000};
	::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_port = htons(port);
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// For TCP this completes only with a listener. For UDP it merely sets the destination and
	// succeeds with nobody there, which is why a datagram must also be answered.
	bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
	if (ok && type == SOCK_DGRAM) {
		char buffer[512];
		// Sent by size, not as a C string: the DNS query holds zero bytes, the first of them its
		// fourth.
		ok = ::send(fd, datagram.data(), datagram.size(), 0) == ssize_t(datagram.size()) &&
			::recv(fd, buffer, sizeof buffer, 0) > 0;
	}
	::close(fd);
	return ok;
}

// Tries the very script that startTalmord runs, in a namespace that ends with the shell. The
// script is placed between single quotes, so it must not contain one itself.
bool namespaceAllowed()
{
	return std::system(("unshare -Urn /bin/sh -c '" + std::string(kSilentHostNetwork) + "' >/dev/null 2>&1").c_str()) ==
		0;
}

class PingMonitoringTest : public MonitoringFixture {
protected:
	void SetUp() override
	{
		// Asked before the base SetUp, so that a skipped test starts none of the programs.
		if (!namespaceAllowed())
			GTEST_SKIP() << "cannot make a user and network namespace with a bridge (unshare -Urn)";
		MonitoringFixture::SetUp();
	}
	Process* startTalmord() override
	{
		// The exec at the end makes talmord take the shell's place, so the process started here
		// ends up being talmord and not a shell around it. The allowed ranges cover both addresses
		// the device is given: loopback and kSilentHost.
		return startProgram("/usr/bin/unshare",
			{"-Urn", "/bin/sh", "-c",
				std::string(kSilentHostNetwork) + " && exec " + TALMORD_BIN + " --allow 127.0.0.0/8,198.51.100.0/24"},
			24);
	}
	// The outage's row is looked for in the file: commits come every half second.
	Process* startWardex() override { return startProgram(WARDEX_BIN, {"--commit-ms", "500"}, 103); }
	ZtcResult moveTo(uint32_t device, const char* address)
	{
		zt::message m;
		// inet_addr already gives network byte order, which Be32 marks. The list has one entry,
		// and no other field of the device is sent.
		m.insert_vector(key(TypeIndex::Device, "addresses"), std::vector<zt::Be32>{zt::Be32{inet_addr(address)}});
		return set(kDevices, device, m);
	}
};

TEST_F(PingMonitoringTest, PingServiceGoesUpThenUnstableAndDownWithAnOutageThenUpAgain)
{
	uint32_t dev = addDevice("dev1", "127.0.0.1");
	uint32_t ping = probeId("ping");
	ASSERT_NE(ping, BADID);
	// Probed every 2 s with a time-out of 2 s (the address answers on
	// loopback at once): down after the third failure, unstable before it.
	Service service;
	service.deviceID = dev;
	service.probeID = ping;
	service.probeInterval = 2;
	service.probeTimeout = 2;
	service.probeDownCount = 3;
	uint32_t id = added(kServices, service);
	ASSERT_TRUE(waitService(
		id, [&](const zt::message& m) { return serviceStatus(m) == SERVICE_UP; }, 8s))
		<< zt::toJson(get(kServices, id));
	uint32_t source = get(kServices, id).get<uint32_t>(key(TypeIndex::Service, "dataSourceID"));
	EXPECT_EQ(get(kDataSources, source).get<std::string>(zt::OBJ_NAME), "ping @ dev1");

	ASSERT_EQ(moveTo(dev, kSilentHost).status, 0);
	// Waits for any change from up, then checks which one it was. With a down count of 3, the
	// first failure leaves two more probes to fail before down, which gives the read below time to
	// still find unstable.
	ASSERT_TRUE(waitService(id, [&](const zt::message& m) { return serviceStatus(m) != SERVICE_UP; }));
	zt::message unstable = get(kServices, id);
	EXPECT_EQ(serviceStatus(unstable), SERVICE_UNSTABLE);
	EXPECT_EQ(problem(unstable), "timeout");
	ASSERT_TRUE(waitService(id, [&](const zt::message& m) { return serviceStatus(m) == SERVICE_DOWN; }));
	// The device keeps its own count of services that are down, which has to follow the service's
	// status.
	EXPECT_EQ(get(kDevices, dev).get<uint32_t>(key(TypeIndex::Device, "servicesDown")), 1u);

	ASSERT_EQ(moveTo(dev, "127.0.0.1").status, 0);
	ASSERT_TRUE(waitService(id, [&](const zt::message& m) { return serviceStatus(m) == SERVICE_UP; }));
	// Rows reach the file at the next commit: one outage, closed. Its
	// duration is whole seconds between the two results, which a busy
	// machine may deliver within one second.
	std::string query = "select count(*) from outages where serviceID = " + std::to_string(id) + " and status = 0;";
	// The output is compared whole, with its newline, so a second closed outage fails as much as a
	// missing one.
	EXPECT_TRUE(eventually([&] { return sqliteCli(dataDir() + "/wardex.db", query) == "1\n"; }, 25s, 200ms))
		<< sqliteCli(dataDir() + "/wardex.db", "select * from outages;");
}

// Peers on loopback: an HTTP server and dnsmasq answering host.test.
class ProbeKindsTest : public MonitoringFixture {
protected:
	void SetUp() override
	{
		MonitoringFixture::SetUp();
		// A failed ASSERT in the base SetUp returns from that function only, so without this check
		// the peers would be started for a server that is not running.
		if (HasFatalFailure())
			return;
		httpPort = reservedPort();
		// The predicate holds the test back until the port accepts a connection; a probe sent
		// earlier would fail and settle the service as down.
		http = startPeer("http.server", "/usr/bin/env",
			{"python3", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(httpPort)}, root().path(),
			[&](const Process&) { return answers(httpPort, SOCK_STREAM); });
		ASSERT_NE(http, nullptr);
		dnsPort = reservedPort();
		dns = startPeer("dnsmasq", "/usr/sbin/dnsmasq",
			{"-k", "--port=" + std::to_string(dnsPort), "--listen-address=127.0.0.1", "--bind-interfaces",
				"--no-resolv", "--no-hosts", "--host-record=host.test,127.0.0.5", "--pid-file=", "--user=root"},
			root().path(), [&](const Process&) { return answers(dnsPort, SOCK_DGRAM, kHostQuery); });
		ASSERT_NE(dns, nullptr);
		// Nothing is started on this port, so connections to it are refused rather than left to
		// time out.
		closedPort = reservedPort();
		device = addDevice("local", "127.0.0.1");
	}

	uint32_t addProbe(Probe& p) { return added(kProbes, p); }
	// The service of probe on the device once its status is no longer unknown.
	zt::message settled(uint32_t probe, uint32_t port = 0, uint32_t downCount = 1)
	{
		// With the default down count of 1, the first result decides: success is up, and a failure
		// is down without passing through unstable.
		uint32_t id = addService(device, probe, downCount, port);
		EXPECT_TRUE(waitService(
			id, [&](const zt::message& m) { return serviceStatus(m) != SERVICE_UNKNOWN; }, 20s));
		return get(kServices, id);
	}

	std::unique_ptr<Process> http, dns;
	uint16_t httpPort = 0, dnsPort = 0, closedPort = 0;
	uint32_t device = BADID;
};

TEST_F(ProbeKindsTest, HttpProbeAgainstARealServerIsUp)
{
	zt::message s = settled(probeId("http"), httpPort);
	EXPECT_EQ(serviceStatus(s), SERVICE_UP) << problem(s);
}

TEST_F(ProbeKindsTest, ClosedPortIsDownWithTheAgentsText)
{
	zt::message s = settled(probeId("ssh"), closedPort);
	EXPECT_EQ(serviceStatus(s), SERVICE_DOWN);
	EXPECT_FALSE(problem(s).empty());
	// A refusal has to be told apart from silence, which is reported as "timeout".
	EXPECT_NE(problem(s), "timeout");
}

TEST_F(ProbeKindsTest, UdpProbeOfADnsQueryIsUp)
{
	Probe p;
	p.name = "dns over udp";
	p.typeID = PROBE_UDP;
	p.tcpSend1 = kHostQuery;
	p.tcpReceive1 = "^.";  // any answer will do
	zt::message s = settled(addProbe(p), dnsPort);
	EXPECT_EQ(serviceStatus(s), SERVICE_UP) << problem(s);
}

TEST_F(ProbeKindsTest, DnsProbeComparesTheAnswers)
{
	struct Case {
		const char* name;
		const char* expected;
		const char* problem;
	} cases[] = {
		{"dns right", "127.0.0.5", ""},
		{"dns wrong", "127.0.0.6", kDnsMismatchText},
	};
	for (const Case& c : cases) {
		Probe p;
		p.name = c.name;
		p.typeID = PROBE_DNS;
		p.dnsName = "host.test";
		p.dnsAddresses = {inet_addr(c.expected)};
		zt::message s = settled(addProbe(p), dnsPort);
		EXPECT_EQ(problem(s), c.problem) << c.name;
	}
}

TEST_F(ProbeKindsTest, LogicOrOverTwoClosedPortsIsAllDown)
{
	std::vector<uint32_t> subs;
	for (const char* name : {"closed a", "closed b"}) {
		Probe p;
		p.name = name;
		p.typeID = PROBE_TCP;
		p.tcpOnlyConnect = true;
		// The port is set on the probes themselves, because the service below belongs to the logic
		// probe and is given none.
		p.defaultPort = closedPort;
		subs.push_back(addProbe(p));
	}
	Probe logic;
	logic.name = "either";
	logic.typeID = PROBE_LOGIC;
	logic.logicType = 1;
	logic.logicProbeIDs = subs;
	zt::message s = settled(addProbe(logic));
	EXPECT_EQ(problem(s), "all probes down");
}

TEST_F(ProbeKindsTest, RandomWithProbabilityZeroAlwaysFails)
{
	Probe p;
	p.name = "never";
	p.typeID = PROBE_RANDOM;
	p.randomProbability = 0;
	zt::message s = settled(addProbe(p));
	// The left number is drawn anew for each probe, so only its form is checked; whatever is
	// drawn, it is at least 0 and therefore fails.
	EXPECT_TRUE(std::regex_match(problem(s), std::regex("^failed [0-9]+ >= 0$"))) << problem(s);
}

// Only the name and type are set, so the value 4 rests on the defaults alone, and changing them
// can fail this test.
TEST_F(ProbeKindsTest, FunctionProbeWithItsDefaultFieldsIsUpWithValueFour)
{
	Probe p;
	p.name = "function defaults";
	p.typeID = PROBE_FUNCTION;
	zt::message s = settled(addProbe(p));
	EXPECT_EQ(serviceStatus(s), SERVICE_UP) << problem(s);
	EXPECT_EQ(s.get<uint64_t>(key(TypeIndex::Service, "value")), 4u);
}

TEST_F(ProbeKindsTest, Refusals)
{
	Probe logic;
	logic.name = "self";
	logic.typeID = PROBE_LOGIC;
	// The probe is added without members first, as it can name itself only once it has an id.
	uint32_t self = addProbe(logic);
	zt::message loop;
	loop.insert_vector(key(TypeIndex::Probe, "logicProbeIDs"), std::vector<uint32_t>{self});
	ZtcResult refused = set(kProbes, self, loop);
	EXPECT_EQ(refused.status, 1);
	EXPECT_NE(refused.out.find("probe loops not allowed"), std::string::npos) << refused.out;

	Service orphan;
	orphan.probeID = probeId("ping");
	// Uses add rather than added, which would count the expected refusal as a test failure.
	ZtcResult noDevice = add(kServices, orphan);
	EXPECT_NE(noDevice.out.find(kServiceWithoutDeviceText), std::string::npos) << noDevice.out;

	zt::message selfParent;
	// The shortest dependency loop: the device as its own parent.
	selfParent.insert_vector(key(TypeIndex::Device, "parentIDs"), std::vector<uint32_t>{device});
	ZtcResult dependency = set(kDevices, device, selfParent);
	EXPECT_NE(dependency.out.find(kDependencyLoopText), std::string::npos) << dependency.out;
}

TEST_F(ProbeKindsTest, AcknowledgeUnacknowledgeAndReprobeThroughZtc)
{
	zt::message down = settled(probeId("ssh"), closedPort);
	ASSERT_EQ(serviceStatus(down), SERVICE_DOWN);
	uint32_t id = down.get<uint32_t>(zt::OBJ_ID);
	// Command 4 goes to the service itself, while 5 and 3 below go to the device and are expected
	// to reach its service.
	ASSERT_EQ(command(kServices, id, 4).status, 0);
	EXPECT_EQ(serviceStatus(get(kServices, id)), SERVICE_ACKED);
	EXPECT_EQ(get(kDevices, device).get<uint32_t>(key(TypeIndex::Device, "servicesAcked")), 1u);

	ASSERT_EQ(command(kDevices, device, 5).status, 0);
	zt::message unacked = get(kServices, id);
	// Taking the acknowledgement back does not restore down: the service starts over as unknown
	// with no problem text, until a probe judges it again.
	EXPECT_EQ(serviceStatus(unacked), SERVICE_UNKNOWN);
	EXPECT_EQ(problem(unacked), "");

	ASSERT_EQ(command(kDevices, device, 3).status, 0);
	EXPECT_TRUE(waitService(
		id, [&](const zt::message& m) { return serviceStatus(m) == SERVICE_DOWN; }, 5s))
		<< "reprobed at once, and down at the first failure after the unack";
}

}  // namespace
}  // namespace wardex::test
