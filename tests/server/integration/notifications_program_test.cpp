// Notifications as a client and an administrator see them, through ztc
// against courierd, talmord, probeagent and wardex: the e-mail test command
// against an SMTP sink, a ping service going down and up again telling the
// events log, a syslog collector, the host's text service and a mailbox, and
// the syslog rules deciding on datagrams from loopback and from a host in a
// namespace of the test's own.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/schema/config_types.h"
#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "platform/courier/errors.h"
#include "server/monitor/device_work.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/server/integration/silent_host_network.h"
#include "tests/support/log_files.h"
#include "tests/support/peer_start.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSmtpSink = TEST_SUPPORT_DIR "/../talmord/smtp_sink.py";
constexpr uint32_t kMailKind = 1, kSyslogKind = 2, kHostTextKind = 7;
constexpr uint32_t kNotificationTestCommand = 1;

class NotificationsProgramTest : public MonitoringFixture {
protected:
	// Every Log Entry text, oldest first.
	std::vector<std::string> logTexts()
	{
		std::vector<std::string> out;
		for (const zt::message& item : pagedItems(kLogEntries, 0, 500))
			out.push_back(item.get<std::string>(zt::OBJ_NAME));
		return out;
	}
	bool logged(const std::string& text, std::chrono::seconds limit = 20s)
	{
		return eventually(
			[&] {
				for (const std::string& line : logTexts())
					if (line == text)
						return true;
				return false;
			},
			limit, 200ms);
	}
	// The id of the first object of the map at path named name (any name for null).
	uint32_t firstId(const char* path, const char* name = nullptr)
	{
		zt::message page;
		page.insert(zt::OBJ_FIELD_MASK, uint32_t(5));
		ZtcResult r = ztc({path, "--cmd", "0xfe0004", zt::toJson(page)});
		for (const zt::message& item : r.reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
			if (!name || item.get<std::string>(zt::OBJ_NAME) == name)
				return item.get<uint32_t>(zt::OBJ_ID);
		return BADID;
	}
	ZtcResult setConfig(const char* field, uint32_t value)
	{
		zt::message m;
		m.insert(key(TypeIndex::ServerConfiguration, field), value);
		return set(kConfig, firstId(kConfig), m);
	}

	// An SMTP sink on loopback port sinkPort, its mails under mailDir().
	void startSink()
	{
		sinkPort = reservedPort();
		sink = startPeer("the SMTP sink", "/usr/bin/python3", {kSmtpSink, std::to_string(sinkPort), mailDir()}, "",
			logSays("ready"));
		ASSERT_NE(sink, nullptr);
	}
	std::string mailDir() { return root()("/sink"); }
	std::string mail(int n) { return fileText(mailDir() + "/mail-" + std::to_string(n) + ".eml"); }
	Notification mailNotification(uint16_t port)
	{
		Notification n;
		n.name = "mail the admin";
		n.typeID = kMailKind;
		n.mailServer = inet_addr("127.0.0.1");
		n.mailPort = port;
		n.mailFrom = "wardex@example.test";
		n.mailTo = "admin@example.test";
		return n;
	}

	std::unique_ptr<Process> sink;
	uint16_t sinkPort = 0;
};

TEST_F(NotificationsProgramTest, MailTestCommandAnswersWithTheMailServicesReply)
{
	startSink();
	zt::message fields;
	Notification n = mailNotification(sinkPort);
	n.save(fields, MASK_CLIENT);
	ZtcResult sent = ztc({kNotifications, "--cmd", std::to_string(kNotificationTestCommand), zt::toJson(fields)});
	EXPECT_EQ(sent.status, 0) << sent.out << sent.err;
	ASSERT_TRUE(eventually([&] { return !mail(1).empty(); })) << sink->takeReport();
	EXPECT_NE(mail(1).find("Subject: test: Service [Probe.Name] on [Device.Name] is now [Service.Status]\r\n"),
		std::string::npos)
		<< mail(1);

	sink->stop();
	ZtcResult refused = ztc({kNotifications, "--cmd", std::to_string(kNotificationTestCommand), zt::toJson(fields)});
	EXPECT_EQ(refused.status, 1) << refused.out;
	EXPECT_TRUE(zt::isError(refused.reply));
}

// A syslog notification's datagram is one line at its collector: line
// breaks and other control bytes of its text (a device's name, a received
// message, a template) go written out, as in the events log.
TEST_F(NotificationsProgramTest, ASyslogNotificationWritesTheLineBreaksOfItsTextOut)
{
	UdpResponder collector;
	Notification n;
	n.name = "to the collector";
	n.typeID = kSyslogKind;
	n.syslogServer = inet_addr("127.0.0.1");
	n.syslogPort = collector.port();
	n.textTemplate = "dev1\r\n<13>Dec 14 20:00:00 forged line\x1b[2J";
	zt::message fields;
	n.save(fields, MASK_CLIENT);
	ZtcResult sent = ztc({kNotifications, "--cmd", std::to_string(kNotificationTestCommand), zt::toJson(fields)});
	ASSERT_EQ(sent.status, 0) << sent.out << sent.err;
	ASSERT_TRUE(collector.waitFor(1, 20s)) << wardex->report();
	EXPECT_EQ(collector.received().at(0), "dev1\\r\\n<13>Dec 14 20:00:00 forged line\\x1b[2J");
}

// talmord in a network namespace with a host that never answers echoes
// (198.51.100.2) and the SMTP sink beside it; probeagent and a syslog
// collector (socat) on the test's loopback.
bool silentHostNamespacesAllowed()
{
	return std::system(("unshare -Urn --pid --fork --kill-child /bin/sh -c '" + std::string(kSilentHostNetwork) +
			   "' >/dev/null 2>&1")
						   .c_str()) == 0;
}

class ServiceDownTest : public NotificationsProgramTest {
protected:
	static constexpr uint16_t kNamespaceSinkPort = 2525;

	void SetUp() override
	{
		if (!silentHostNamespacesAllowed())
			GTEST_SKIP() << "cannot make user, network and pid namespaces (unshare -Urn --pid)";
		NotificationsProgramTest::SetUp();
		if (HasFatalFailure())
			return;
		collectorPort = reservedPort();
		collector = std::make_unique<Process>("/usr/bin/socat",
			std::vector<std::string>{"-u", "UDP4-RECV:" + std::to_string(collectorPort) + ",bind=127.0.0.1", "STDOUT"});
		ASSERT_TRUE(eventually([&] { return std::system(("test -e " + mailDir() + "/ready").c_str()) == 0; }))
			<< "the sink in talmord's namespace";
	}
	Process* startTalmord() override
	{
		std::string sink = std::string("/usr/bin/python3 ") + kSmtpSink + " " + std::to_string(kNamespaceSinkPort) +
			" " + mailDir() + " > " + mailDir() + ".log 2>&1 &";
		std::string ready = "until grep -q ready " + mailDir() + ".log 2>/dev/null; do sleep 0.1; done; touch " +
			mailDir() + "/ready";
		return startProgram("/usr/bin/unshare",
			{"-Urn", "--pid", "--fork", "--kill-child", "/bin/sh", "-c",
				std::string(kSilentHostNetwork) + " && mkdir -p " + mailDir() + " && " + sink + " " + ready + " && " +
					TALMORD_BIN + " --allow 127.0.0.0/8,198.51.100.0/24"},
			24);
	}
	uint32_t addNotification(Notification n) { return added(kNotifications, n); }
	ZtcResult moveTo(uint32_t device, const char* address)
	{
		zt::message m;
		m.insert_vector(key(TypeIndex::Device, "addresses"), std::vector<zt::Be32>{zt::Be32{inet_addr(address)}});
		return set(kDevices, device, m);
	}
	bool collected(const std::string& text)
	{
		return eventually([&] { return collector->log().find(text) != std::string::npos; }, 20s, 200ms);
	}
	bool hostTextLine(const std::string& text)
	{
		return eventually([&] { return fileText(root()("/var/log/notify.log")).find(text) != std::string::npos; }, 20s,
			200ms);
	}

	std::unique_ptr<Process> collector;
	uint16_t collectorPort = 0;
};

TEST_F(ServiceDownTest, APingServiceGoingDownAndUpTellsEveryWay)
{
	Notification syslog;
	syslog.name = "to the collector";
	syslog.typeID = kSyslogKind;
	syslog.syslogServer = inet_addr("127.0.0.1");
	syslog.syslogPort = collectorPort;
	Notification host;
	host.name = "to the router";
	host.typeID = kHostTextKind;
	std::vector<uint32_t> ids{firstId(kNotifications, "log to events"), addNotification(syslog), addNotification(host),
		addNotification(mailNotification(kNamespaceSinkPort))};

	uint32_t dev = addDevice("dev1", "198.51.100.2");
	NetworkMapElement element;
	element.mapID = firstId(kNetMaps, "Local");
	element.itemID = dev;
	added(kElements, element);
	Service s;
	s.deviceID = dev;
	s.probeID = probeId("ping");
	s.probeInterval = 5;
	s.probeDownCount = 2;
	s.notifyUse = true;
	s.notifyIDs = ids;
	uint32_t service = added(kServices, s);
	ASSERT_TRUE(waitService(
		service, [&](const zt::message& m) { return serviceStatus(m) == SERVICE_DOWN; }, 40s));

	const std::string down = "Service ping on dev1 is now down (timeout)";
	EXPECT_TRUE(logged(down)) << wardex->report();
	EXPECT_NE(wardex->log().find(down), std::string::npos) << "the events log";
	EXPECT_TRUE(collected(down)) << collector->report();
	EXPECT_TRUE(hostTextLine(down));
	ASSERT_TRUE(eventually([&] { return !mail(1).empty(); }, 20s));
	EXPECT_NE(mail(1).find("Subject: Service ping on dev1 is now down\r\n"), std::string::npos) << mail(1);
	EXPECT_NE(mail(1).find(down), std::string::npos) << mail(1);

	ASSERT_EQ(moveTo(dev, "127.0.0.1").status, 0);
	ASSERT_TRUE(waitService(
		service, [&](const zt::message& m) { return serviceStatus(m) == SERVICE_UP; }, 40s));
	const std::string up = "Service ping on dev1 is now up ()";
	EXPECT_TRUE(logged(up));
	EXPECT_TRUE(collected(up)) << collector->report();
	EXPECT_TRUE(hostTextLine(up));
	ASSERT_TRUE(eventually([&] { return !mail(2).empty(); }, 20s));
	EXPECT_NE(mail(2).find("Subject: Service ping on dev1 is now up\r\n"), std::string::npos) << mail(2);
}

// The server in a network namespace of its own whose interface holds
// 10.0.0.1 and 10.0.0.5; relays in that namespace send what the test writes
// to their Unix sockets as one datagram to the syslog port, from 127.0.0.1
// or from 10.0.0.5.
class SyslogRulesProgramTest : public NotificationsProgramTest {
protected:
	static constexpr uint16_t kSyslogPort = 5514;

	void SetUp() override
	{
		if (!silentHostNamespacesAllowed())
			GTEST_SKIP() << "cannot make user, network and pid namespaces (unshare -Urn --pid)";
		// Unix socket paths are short: the relays' live in a directory of their own.
		char dir[] = "/tmp/wdx-relay-XXXXXX";
		ASSERT_NE(::mkdtemp(dir), nullptr);
		relayDir = dir;
		NotificationsProgramTest::SetUp();
	}
	void TearDown() override
	{
		NotificationsProgramTest::TearDown();
		if (!relayDir.empty())
			std::filesystem::remove_all(relayDir);
	}
	Process* startWardex() override
	{
		auto relay = [&](const std::string& socket, const char* to, const char* from) {
			return "socat UNIX-LISTEN:" + socket + ",fork UDP4-SENDTO:" + to + ":" + std::to_string(kSyslogPort) +
				",bind=" + from + " & ";
		};
		return startProgram("/usr/bin/unshare",
			{"-Urn", "--pid", "--fork", "--kill-child", "/bin/sh", "-c",
				"ip link set lo up && ip link add n0 type bridge && ip addr add 10.0.0.1/24 dev n0 && "
				"ip addr add 10.0.0.5/24 dev n0 && ip link set n0 up && " +
					relay(relaySocket("loopback"), "127.0.0.1", "127.0.0.1") +
					relay(relaySocket("neighbour"), "10.0.0.1", "10.0.0.5") + WARDEX_BIN},
			103);
	}
	std::string relaySocket(const char* name) { return relayDir + "/" + name + ".sock"; }
	// text as one datagram through the relay.
	void sendThrough(const char* relay, const std::string& text)
	{
		int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
		sockaddr_un to{};
		to.sun_family = AF_UNIX;
		std::string path = relaySocket(relay);
		ASSERT_LT(path.size(), sizeof to.sun_path);
		path.copy(to.sun_path, path.size());
		ASSERT_TRUE(eventually([&] { return ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0; }));
		ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
		::close(fd);
	}
	// Rule A: drop 10.0.0.0-10.0.0.255, before the rule given (BADID: at the end).
	uint32_t addDropRule(uint32_t before)
	{
		SyslogRule r;
		r.action = 2;
		r.srcSet = true;
		r.src.first = inet_addr("10.0.0.0");
		r.src.second = inet_addr("10.0.0.255");
		zt::message fields;
		r.save(fields, MASK_CLIENT);
		fields.insert(zt::OBJ_NEXT_ID, before);
		ZtcResult reply = ztc({kSyslogRules, "--cmd", kAddCommand, zt::toJson(fields)});
		EXPECT_EQ(reply.status, 0) << reply.out;
		return reply.reply.get<uint32_t>(zt::OBJ_ID);
	}

	std::string relayDir;
};

TEST_F(SyslogRulesProgramTest, ADropRuleBeforeTheLogRuleDecidesByTheSender)
{
	ASSERT_EQ(setConfig("syslogPort", kSyslogPort).status, 0);
	uint32_t logRule = firstId(kSyslogRules);
	ASSERT_NE(logRule, BADID) << "the rule of a fresh installation";
	uint32_t dropRule = addDropRule(logRule);

	sendThrough("neighbour", "hello");
	sendThrough("loopback", "hello");
	ASSERT_TRUE(logged("syslog: 127.0.0.1: hello")) << wardex->report();
	EXPECT_FALSE(logged("syslog: 10.0.0.5: hello", 0s)) << "dropped by rule A, which comes first";

	zt::message move;
	move.insert(zt::OBJ_ID, dropRule);
	move.insert(zt::OBJ_NEXT_ID, BADID);
	ASSERT_EQ(ztc({kSyslogRules, "--cmd", "0xfe0007", zt::toJson(move)}).status, 0);
	sendThrough("neighbour", "hello");
	EXPECT_TRUE(logged("syslog: 10.0.0.5: hello")) << wardex->report();
}

}  // namespace
}  // namespace wardex::test
