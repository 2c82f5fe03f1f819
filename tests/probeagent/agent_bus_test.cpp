// The probeagent program on a broker of the test's own, driven through ztc as
// the server's requests would reach it, against real peers on loopback (and
// in a network namespace of the test's own where port 137 is needed).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/courier/errors.h"
#include "platform/courier/message_json.h"
#include "probeagent/agent_keys.h"
#include "probeagent/netbios.h"
#include "tests/bus/ztc_run.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/probeagent/netbios_replies.h"
#include "tests/support/hex.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"

namespace {

using namespace probeagent;
using namespace wardex::test;
using zt::message;

const zt::Be32 kLoopback{htonl(INADDR_LOOPBACK)};

// A socket of the type connected to 127.0.0.1:port; -1 when the connect fails.
int connectedSocket(int type, uint16_t port)
{
	int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = htons(port);
	if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
		return fd;
	::close(fd);
	return -1;
}

bool tcpAccepts(uint16_t port)
{
	int fd = connectedSocket(SOCK_STREAM, port);
	if (fd >= 0)
		::close(fd);
	return fd >= 0;
}

bool udpEchoes(uint16_t port)
{
	int fd = connectedSocket(SOCK_DGRAM, port);
	::send(fd, "?", 1, 0);
	pollfd p{fd, POLLIN, 0};
	char c;
	bool ok = ::poll(&p, 1, 200) == 1 && ::recv(fd, &c, 1, 0) == 1;
	::close(fd);
	return ok;
}

// The send-and-expect fields of a probe: each stage a text to send and a
// pattern to wait for (either may be empty).
struct Script {
	bool receiveFirst = false;
	bool connectOnly = false;
	std::vector<std::pair<std::string, std::string>> stages;

	Script& stage(std::string send, std::string expect)
	{
		stages.emplace_back(std::move(send), std::move(expect));
		return *this;
	}
	Script& receivingFirst() { receiveFirst = true; return *this; }
	Script& connectingOnly() { connectOnly = true; return *this; }
};

message probeRequest(uint16_t port, const Script& s, uint32_t timeoutMs = 5000)
{
	message m;
	m.insert(AGENT_TIMEOUT, timeoutMs);
	m.insert(AGENT_ADDRESS, kLoopback);
	m.insert(AGENT_PORT, uint32_t(port));
	if (s.receiveFirst)
		m.insert(AGENT_RECEIVE_FIRST, true);
	if (s.connectOnly)
		m.insert(AGENT_CONNECT_ONLY, true);
	// Stage i sends key 7 + 2i and waits for key 8 + 2i.
	for (uint32_t i = 0; i < s.stages.size(); i++) {
		if (!s.stages[i].first.empty())
			m.insert(AGENT_SEND1 + 2 * i, s.stages[i].first);
		if (!s.stages[i].second.empty())
			m.insert(AGENT_EXPECT1 + 2 * i, s.stages[i].second);
	}
	return m;
}

class AgentBusTest : public BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		if (!HasFatalFailure() && startsAgent())
			agent = startProgram(PROBEAGENT_BIN, {"--allow", "127.0.0.0/8"}, SERVICE_PROBE_AGENT);
	}
	virtual bool startsAgent() const { return true; }

	// One request through ztc, as a script would send it.
	ZtcResult call(uint32_t command, const message& body, std::vector<std::string> more = {})
	{
		std::vector<std::string> args{"call", "104", "--cmd", std::to_string(command)};
		args.insert(args.end(), more.begin(), more.end());
		args.push_back(zt::toJson(body));
		return runZtc(args);
	}

	Process* agent = nullptr;
};

TEST_F(AgentBusTest, AHeadProbeOfARealHttpServerSucceeds)
{
	ASSERT_NE(agent, nullptr);
	uint16_t port = unusedPort();
	Process http("/usr/bin/python3", {"-m", "http.server", std::to_string(port), "--bind", "127.0.0.1"});
	ASSERT_TRUE(eventually([&] { return tcpAccepts(port); })) << http.takeReport();
	auto r = call(AGENT_CMD_TCP, probeRequest(port, Script().stage("HEAD / HTTP/1.0\r\n\r\n", "^HTTP/1\\.")));
	EXPECT_EQ(r.status, 0) << r.out;
	EXPECT_TRUE(r.reply.get<bool>(AGENT_RECEIVED)) << r.out;
	ASSERT_TRUE(r.reply.has(AGENT_ELAPSED)) << r.out;
	EXPECT_LT(r.reply.get<uint32_t>(AGENT_ELAPSED), 5000u);
}

TEST_F(AgentBusTest, AClosedPortFailsWithTheConnectText)
{
	ASSERT_NE(agent, nullptr);
	auto r = call(AGENT_CMD_TCP, probeRequest(unusedPort(), Script().stage("", "^220")));
	EXPECT_EQ(r.status, 1) << r.out;
	EXPECT_EQ(zt::getError(r.reply), zt::ERR_FAILED);
	EXPECT_EQ(zt::getErrorText(r.reply), "connect: Connection refused");
	EXPECT_TRUE(r.reply.has(AGENT_ELAPSED)) << r.out;
}

TEST_F(AgentBusTest, ASilentListenerEndsByTheTimeOut)
{
	ASSERT_NE(agent, nullptr);
	SilentListener silent;
	auto r = call(AGENT_CMD_TCP, probeRequest(silent.port(), Script().stage("", "^220"), 2000));
	EXPECT_EQ(r.status, 1) << r.out;
	EXPECT_EQ(zt::getError(r.reply), zt::ERR_TIMEOUT);
	EXPECT_EQ(zt::getErrorText(r.reply), "timeout");
	EXPECT_FALSE(r.reply.has(AGENT_ELAPSED));
}

TEST_F(AgentBusTest, TheDefaultTcpProbesSucceedAgainstServicesThatSpeakTheirProtocol)
{
	ASSERT_NE(agent, nullptr);
	struct Case {
		const char* name;
		Script script;
		TcpScript peer;
		bool up;
	};
	const Script ftp = Script().receivingFirst().stage("", "^220 .*").stage("USER admin\r\n", "^331");
	const Script smtp = Script().receivingFirst().stage("", "^220.*SMTP").stage("EHLO admin\r\n", "^250.*");
	const Script connectOnly = Script().connectingOnly();
	const Case cases[] = {
		{"tcp echo", Script().stage("Hey Wardex!", "^Hey Wardex!"), TcpScript().echoing(), true},
		{"ftp", ftp, TcpScript().greet("220 ProFTPD ready\r\n").answer("USER admin\r\n", "331 Password required\r\n"), true},
		{"ssh", connectOnly, TcpScript().greet("SSH-2.0-OpenSSH_9.2\r\n"), true},
		{"telnet", connectOnly, TcpScript(), true},
		{"smtp", smtp, TcpScript().greet("220 mail.test ESMTP Postfix\r\n").answer("EHLO admin\r\n", "250-mail.test\r\n250 8BITMIME\r\n"),
			true},
		{"time", Script().receivingFirst().stage("", "^."), TcpScript().greet(std::string("\xe9\x5c\x2a\x10", 4)), true},
		{"gopher", Script().stage("\r\n", "^."), TcpScript().answer("\r\n", "iWelcome\tfake\t(NULL)\t0\r\n.\r\n"), true},
		{"http", Script().stage("HEAD / HTTP/1.0\r\n\r\n", "^HTTP/1\\."),
			TcpScript().answer("\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), true},
		{"pop3", Script().receivingFirst().stage("", "^\\+OK "), TcpScript().greet("+OK Dovecot ready.\r\n"), true},
		{"nntp", Script().receivingFirst().stage("", "^2"), TcpScript().greet("200 news.test NNRP ready\r\n"), true},
		{"imap4", Script().receivingFirst().stage("", "^."), TcpScript().greet("* OK [CAPABILITY IMAP4rev1] ready\r\n"), true},
		{"printer", connectOnly, TcpScript(), true},
		{"talmor management", connectOnly, TcpScript(), true},
		{"smtp against an ftp server", smtp,
			TcpScript().greet("220 ProFTPD ready\r\n").answer("USER admin\r\n", "331 Password required\r\n"), false},
		{"pop3 refused", Script().receivingFirst().stage("", "^\\+OK "), TcpScript().greet("-ERR busy\r\n"), false},
	};
	for (const Case& c : cases) {
		TcpResponder peer(c.peer);
		auto r = call(AGENT_CMD_TCP, probeRequest(peer.port(), c.script, c.up ? 5000 : 500));
		EXPECT_EQ(r.status, c.up ? 0 : 1) << c.name << ": " << r.out;
		EXPECT_EQ(zt::getError(r.reply), c.up ? 0u : zt::ERR_TIMEOUT) << c.name << ": " << r.out;
	}
}

TEST_F(AgentBusTest, UdpProbesSucceedAgainstAnEchoAndTimeOutOnAClosedPort)
{
	ASSERT_NE(agent, nullptr);
	uint16_t port = unusedPort();
	Process echo("/usr/bin/socat", {"UDP4-RECVFROM:" + std::to_string(port) + ",bind=127.0.0.1,fork", "PIPE"});
	ASSERT_TRUE(eventually([&] { return udpEchoes(port); })) << echo.takeReport();
	auto up = call(AGENT_CMD_UDP, probeRequest(port, Script().stage("Hey Wardex!", "^Hey Wardex!")));
	EXPECT_EQ(up.status, 0) << up.out;
	EXPECT_TRUE(up.reply.has(AGENT_ELAPSED)) << up.out;

	auto closed = call(AGENT_CMD_UDP, probeRequest(unusedPort(), Script().stage("Hey Wardex!", ""), 1000));
	EXPECT_EQ(closed.status, 1) << closed.out;
	EXPECT_EQ(zt::getError(closed.reply), zt::ERR_TIMEOUT) << closed.out;
}

TEST_F(AgentBusTest, TheRadiusProbeRecognisesAnAccessReject)
{
	ASSERT_NE(agent, nullptr);
	// Access-Request: code 1, id 0x44, length 44, authenticator, User-Name of 4
	// characters, User-Password of 16 bytes, then one zero byte.
	std::string request = std::string("\x01\x44\x00\x2c", 4) + std::string(16, '\x5a') + std::string("\x01\x06test", 6)
		+ std::string("\x02\x12", 2) + std::string(16, '\xa5') + std::string(1, '\0');
	ASSERT_EQ(request.size(), 45u);
	UdpResponder radius(UdpResponder::always(std::string("\x03\x44\x00\x14", 4) + std::string(16, '\x11')));
	auto r = call(AGENT_CMD_UDP, probeRequest(radius.port(), Script().stage(request, "\x03" "D")));
	EXPECT_EQ(r.status, 0) << r.out;
	ASSERT_EQ(radius.received().size(), 1u);
	EXPECT_EQ(radius.received()[0], request) << "sent byte for byte";
}

TEST_F(AgentBusTest, ADatagramDeliversItsPayloadAndIsNeverAnswered)
{
	ASSERT_NE(agent, nullptr);
	UdpResponder syslog;
	message m;
	m.insert(AGENT_ADDRESS, kLoopback);
	m.insert(AGENT_PORT, uint32_t(syslog.port()));
	m.insert(AGENT_PAYLOAD, std::string("<13>hello"));
	auto r = call(AGENT_CMD_UDP_SEND, m, {"--timeout", "1"});
	EXPECT_EQ(r.status, 2) << "no reply within the time-out: " << r.out;
	EXPECT_EQ(r.out, "");
	ASSERT_TRUE(syslog.waitFor(1));
	EXPECT_EQ(syslog.received(), std::vector<std::string>{"<13>hello"});
}

TEST_F(AgentBusTest, RefusesSendersWithoutThePermissionBitsAndTargetsOutsideTheAllowList)
{
	ASSERT_NE(agent, nullptr);
	SilentListener peer;
	auto weak = call(AGENT_CMD_TCP, probeRequest(peer.port(), Script().connectingOnly()), {"--bits", "192"});
	EXPECT_EQ(weak.status, 1) << weak.out;
	EXPECT_EQ(zt::getError(weak.reply), zt::ERR_NOT_PERMITTED) << weak.out;

	message outside = probeRequest(80, Script().connectingOnly());
	outside.insert(AGENT_ADDRESS, zt::Be32{htonl(0xc0000201)});  // 192.0.2.1
	auto refused = call(AGENT_CMD_TCP, outside);
	EXPECT_EQ(refused.status, 1) << refused.out;
	EXPECT_EQ(zt::getErrorText(refused.reply), "target 192.0.2.1 is not in the allowed networks (127.0.0.0/8)");
}

TEST_F(AgentBusTest, AThousandConcurrentProbesAllGetTheirRightAnswer)
{
	ASSERT_NE(agent, nullptr);
	// This process holds the accepted ends of the connections.
	rlimit limit{};
	getrlimit(RLIMIT_NOFILE, &limit);
	limit.rlim_cur = limit.rlim_max;
	setrlimit(RLIMIT_NOFILE, &limit);

	TcpResponder http(TcpScript().answer("\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n"));
	TcpResponder ftp(TcpScript().greet("220 ready\r\n"));
	uint16_t closed = unusedPort();
	auto client = connectClient();
	ASSERT_NE(client, nullptr);
	constexpr uint32_t kProbes = 1000;
	// Every fourth probe goes to a closed port, every fourth waits for a text that never comes.
	auto kind = [](uint32_t i) { return i % 4; };
	for (uint32_t i = 1; i <= kProbes; i++) {
		message m;
		switch (kind(i)) {
		case 0:
			m = probeRequest(closed, Script().stage("", "^HTTP"));
			break;
		case 1:
			m = probeRequest(ftp.port(), Script().receivingFirst().stage("", "^999"), 3000);
			break;
		default:
			m = probeRequest(http.port(), Script().stage("HEAD / HTTP/1.0\r\n\r\n", "^HTTP/1\\."), 20000);
		}
		m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{SERVICE_PROBE_AGENT});
		m.insert(zt::SYS_COMMAND, AGENT_CMD_TCP);
		m.insert(zt::SYS_WANTS_REPLY, true);
		m.insert(zt::SYS_REQID, i);
		ASSERT_TRUE(client->send(m)) << client->error();
	}
	std::map<uint32_t, message> replies;
	while (replies.size() < kProbes) {
		auto reply = client->receive(std::chrono::seconds(30));
		ASSERT_TRUE(reply) << "after " << replies.size() << " replies: " << client->error();
		uint32_t id = reply->get<uint32_t>(zt::SYS_REQID);
		ASSERT_TRUE(replies.emplace(id, *reply).second) << "a second reply to " << id;
	}
	std::map<std::string, int> outcomes;
	for (auto& [id, reply] : replies) {
		static const char* const kExpected[] = {"connect: Connection refused", "timeout", "", ""};
		std::string got = zt::getErrorText(reply);
		EXPECT_EQ(got, kExpected[kind(id)]) << "probe " << id;
		EXPECT_EQ(reply.get<bool>(AGENT_RECEIVED), kind(id) >= 2) << "probe " << id;
		outcomes[got]++;
	}
	EXPECT_EQ(outcomes[""], 500);
	EXPECT_EQ(http.accepted() + ftp.accepted(), 750);
}

// A back-reference makes the C library backtrack for minutes on one reply;
// such patterns are refused with the reason, before anything is sent.
TEST_F(AgentBusTest, PatternsWithBackReferencesAreRefused)
{
	ASSERT_NE(agent, nullptr);
	TcpResponder peer(TcpScript().greet(std::string(1000, 'a')));
	struct Case {
		std::string pattern;
		std::string why;
	};
	const Case cases[] = {
		{"(a*)*\\1", "back-reference \\1 not allowed"},
		{"^((a*)(b\\2)*)*\\1$", "back-reference \\2 not allowed"},
	};
	for (const Case& c : cases) {
		auto r = call(AGENT_CMD_TCP, probeRequest(peer.port(), Script().receivingFirst().stage("", c.pattern)));
		EXPECT_EQ(r.status, 1) << r.out;
		EXPECT_EQ(zt::getErrorText(r.reply), "invalid pattern 1 \"" + c.pattern + "\": " + c.why) << r.out;
	}
	EXPECT_EQ(peer.accepted(), 0);
}

// A text of a and b without a rule, the same on every run.
std::string scrambledAb(size_t bytes)
{
	std::string text;
	for (uint32_t x = 1; text.size() < bytes;) {
		x = x * 1103515245 + 12345;
		text += (x >> 16) & 1 ? 'a' : 'b';
	}
	return text;
}

// Patterns the C library matched by restarting at every byte, building new
// automaton states each time (seconds and a hundred megabytes for 8 KiB),
// over and over as the pieces of a reply came: the agent's one thread stopped
// past every time-out.
TEST_F(AgentBusTest, HeavyPatternsAgainstALargeReplyKeepTheirTimeOutAndOtherProbesGoOn)
{
	ASSERT_NE(agent, nullptr);
	TcpResponder flood(TcpScript().greet(scrambledAb(60000)));  // below the 64 KiB a stage may gather
	TcpResponder http(TcpScript().answer("\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n"));
	auto client = connectClient();
	ASSERT_NE(client, nullptr);
	auto send = [&](uint32_t id, message m) {
		m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{SERVICE_PROBE_AGENT});
		m.insert(zt::SYS_COMMAND, AGENT_CMD_TCP);
		m.insert(zt::SYS_WANTS_REPLY, true);
		m.insert(zt::SYS_REQID, id);
		return client->send(m);
	};
	const std::string heavy[] = {"(a|b)*a(a|b){20}c", "(a|b)*b(a|b){20}c", "([ab]|[ab]a)*a.{16}c"};
	for (uint32_t i = 0; i < std::size(heavy); i++)
		ASSERT_TRUE(send(i + 1, probeRequest(flood.port(), Script().receivingFirst().stage("", heavy[i]), 2000)));
	const uint32_t kHttp = 100;
	ASSERT_TRUE(send(kHttp, probeRequest(http.port(), Script().stage("HEAD / HTTP/1.0\r\n\r\n", "^HTTP/1\\."), 20000)));

	// Generous against the 2 s time-outs; the C library took minutes.
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	std::vector<uint32_t> order;
	std::map<uint32_t, message> replies;
	while (replies.size() < std::size(heavy) + 1) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
		auto reply = client->receive(std::max(left, std::chrono::milliseconds(1)));
		ASSERT_TRUE(reply) << "after " << replies.size() << " replies: " << client->error();
		uint32_t id = reply->get<uint32_t>(zt::SYS_REQID);
		order.push_back(id);
		replies[id] = *reply;
	}
	EXPECT_EQ(order.front(), kHttp) << "the plain probe is answered while the heavy ones wait";
	EXPECT_EQ(zt::getError(replies[kHttp]), 0u) << replies[kHttp].dump2();
	for (uint32_t i = 0; i < std::size(heavy); i++)
		EXPECT_EQ(zt::getError(replies[i + 1]), zt::ERR_TIMEOUT) << heavy[i];
	EXPECT_EQ(flood.accepted(), int(std::size(heavy)));
}

// The broker tells the agent when a requester leaves: its probes end at
// once, their sockets closed, instead of waiting out their time-outs.
TEST_F(AgentBusTest, ARequesterThatDisconnectsHasItsProbesCancelled)
{
	ASSERT_NE(agent, nullptr);
	TcpResponder mute(TcpScript().answer("never", ""));  // accepts and reads, never answers
	auto client = connectClient();
	ASSERT_NE(client, nullptr);
	message m = probeRequest(mute.port(), Script().receivingFirst().stage("", "^220"), 30000);
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{SERVICE_PROBE_AGENT});
	m.insert(zt::SYS_COMMAND, AGENT_CMD_TCP);
	m.insert(zt::SYS_WANTS_REPLY, true);
	m.insert(zt::SYS_REQID, uint32_t(1));
	ASSERT_TRUE(client->send(m));
	ASSERT_TRUE(eventually([&] { return mute.accepted() == 1; }));
	EXPECT_EQ(mute.closedByClients(), 0);
	client.reset();
	EXPECT_TRUE(eventually([&] { return mute.closedByClients() == 1; })) << "the probe's connection is closed";
	// The agent serves on.
	auto r = call(AGENT_CMD_TCP, probeRequest(mute.port(), Script().connectingOnly()));
	EXPECT_EQ(r.status, 0) << r.out;
}

// A send text or payload above 64 KiB is refused; one within it that does
// not fit a datagram is answered with the socket's reason.
TEST_F(AgentBusTest, OversizedTextsAndDatagramsGetAnErrorReply)
{
	ASSERT_NE(agent, nullptr);
	UdpResponder sink;
	auto withText = [&](uint32_t key, size_t bytes) {
		message m = probeRequest(sink.port(), Script());
		m.insert(key, std::string(bytes, 'x'));
		return m;
	};
	struct Case {
		const char* what;
		uint32_t command;
		message body;
		std::string text;
	};
	const Case cases[] = {
		{"tcp probe text of 15 MB", AGENT_CMD_TCP, withText(AGENT_SEND1, 15'000'000),
			"send text 1 of 15000000 bytes is above the 65536-byte limit"},
		{"datagram of 70000 bytes", AGENT_CMD_UDP_SEND, withText(AGENT_PAYLOAD, 70000),
			"payload of 70000 bytes is above the 65536-byte limit"},
		{"datagram of 65520 bytes", AGENT_CMD_UDP_SEND, withText(AGENT_PAYLOAD, 65520), "sendto: Message too long"},
		{"udp probe text of 65520 bytes", AGENT_CMD_UDP, withText(AGENT_SEND1, 65520), "send: Message too long"},
	};
	for (const Case& c : cases) {
		auto client = connectClient();
		ASSERT_NE(client, nullptr);
		auto reply = client->call({SERVICE_PROBE_AGENT}, c.command, c.body);
		ASSERT_TRUE(reply) << c.what << ": " << client->error();
		EXPECT_EQ(zt::getError(*reply), zt::ERR_FAILED) << c.what;
		EXPECT_EQ(zt::getErrorText(*reply), c.text) << c.what;
	}
	EXPECT_TRUE(sink.received().empty());
}

TEST_F(AgentBusTest, StopsCleanlyOnSigterm)
{
	ASSERT_NE(agent, nullptr);
	EXPECT_EQ(agent->stop(), 0) << agent->takeReport();
}

// NETBIOS to port 137 needs a network of the test's own: probeagent and a
// stand-in name service run in a fresh user and network namespace.
class AgentNetbiosTest : public AgentBusTest {
protected:
	bool startsAgent() const override { return false; }

	static bool namespacesAllowed() { return std::system("unshare -Urn true >/dev/null 2>&1") == 0; }

	// Starts both in one namespace; the reply's id bytes are replaced by the query's.
	void start(const std::string& replyHex, uint16_t fromPort = 0)
	{
		record = root()("/netbios-queries.txt");
		std::string ready = root()("/netbios-ready");
		std::string script = "ip link set lo up && { " + std::string(NETBIOS_RESPONDER) + " --record " + record
			+ " --reply-hex " + replyHex + " --ready " + ready + (fromPort ? " --from-port " + std::to_string(fromPort) : "")
			+ " & } && while [ ! -e " + ready + " ]; do sleep 0.05; done && exec " + PROBEAGENT_BIN
			+ " --allow 127.0.0.0/8";
		agent = startProgram("/usr/bin/unshare", {"-Urn", "/bin/sh", "-c", script}, SERVICE_PROBE_AGENT);
	}

	std::vector<std::string> queries()
	{
		std::vector<std::string> lines;
		std::ifstream in(record);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}

	std::string record;
};

message netbiosRequest(uint32_t timeoutMs = 5000)
{
	message m;
	m.insert(AGENT_TIMEOUT, timeoutMs);
	m.insert(AGENT_ADDRESS, kLoopback);
	return m;
}

TEST_F(AgentNetbiosTest, AQueryToPort137AnswersTheHostsNames)
{
	if (!namespacesAllowed())
		GTEST_SKIP() << "this machine refuses unprivileged user and network namespaces (unshare -Urn)";
	Reply reply;
	reply.entries = {unique("FILESERVER01   \x20"), group(std::string("WORKGROUP      \0", 16))};
	start(wardex::test::hexText(reply.bytes()));
	ASSERT_NE(agent, nullptr);
	auto r = call(AGENT_CMD_NETBIOS, netbiosRequest());
	EXPECT_EQ(r.status, 0) << r.out;
	EXPECT_EQ(r.reply.get<std::string>(zt::OBJ_NAME), "FILESERVER01") << r.out;
	EXPECT_EQ(r.reply.get<std::string>(AGENT_GROUP_NAME), "WORKGROUP") << r.out;
	EXPECT_TRUE(r.reply.has(AGENT_ELAPSED));
	auto sent = queries();
	ASSERT_EQ(sent.size(), 1u);
	ASSERT_EQ(sent[0].size(), 2 * kNetbiosQueryBytes);
	// Byte for byte the node-status query, whatever id it drew.
	EXPECT_EQ(sent[0].substr(4), wardex::test::hexText(netbiosQuery(0)).substr(4));
}

TEST_F(AgentNetbiosTest, AnswersThatMustNotCountEndByTheTimeOut)
{
	if (!namespacesAllowed())
		GTEST_SKIP() << "this machine refuses unprivileged user and network namespaces (unshare -Urn)";
	struct Case {
		const char* what;
		Reply reply;
		uint16_t fromPort;
	};
	Reply good;
	good.entries = {unique("HOST           \x20")};
	Reply error3 = good;
	error3.result = 3;
	const Case cases[] = {
		{"result code 3", error3, 0},
		{"answered from a port other than 137", good, 1370},
	};
	for (const Case& c : cases) {
		start(wardex::test::hexText(c.reply.bytes()), c.fromPort);
		ASSERT_NE(agent, nullptr) << c.what;
		auto r = call(AGENT_CMD_NETBIOS, netbiosRequest(700));
		EXPECT_EQ(zt::getError(r.reply), zt::ERR_TIMEOUT) << c.what << ": " << r.out;
		EXPECT_EQ(queries().size(), 1u) << c.what;
		EXPECT_EQ(agent->stop(), 0);
		std::remove(root()("/netbios-ready").c_str());
		std::remove(record.c_str());
	}
}

}  // namespace
