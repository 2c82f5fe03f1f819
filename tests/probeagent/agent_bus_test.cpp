// The probeagent program on a broker of the test's own: what the bus and the
// process add to the agent's in-process tests (the broker's permission bits
// and disconnect notices, ztc's JSON form, the command line's allow-list,
// large frames, a thousand requests at once, one real HTTP server, port 137
// in a network namespace of the test's own, and a clean stop).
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
#include "platform/wire/probe_agent_wire.h"
#include "probeagent/netbios.h"
#include "tests/bus/ztc_run.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/probeagent/netbios_replies.h"
#include "tests/probeagent/probe_requests.h"
#include "tests/support/hex.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"

namespace {

using namespace probeagent;
using namespace probeagent::test;
using namespace wardex::test;
using zt::message;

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
	uint16_t port = reservedPort();
	Process http("/usr/bin/python3", {"-m", "http.server", std::to_string(port), "--bind", "127.0.0.1"});
	ASSERT_TRUE(eventually([&] { return tcpAccepts(port); })) << http.takeReport();
	auto r = call(AGENT_CMD_TCP, probeRequest(port, Script().stage("HEAD / HTTP/1.0\r\n\r\n", "^HTTP/1\\.")));
	EXPECT_EQ(r.status, 0) << r.out;
	EXPECT_TRUE(r.reply.get<bool>(AGENT_RECEIVED)) << r.out;
	ASSERT_TRUE(r.reply.has(AGENT_ELAPSED)) << r.out;
	EXPECT_LT(r.reply.get<uint32_t>(AGENT_ELAPSED), 5000u);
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
	EXPECT_EQ(zt::getErrorText(refused.reply),
		"target 192.0.2.1 is not in the allowed networks (127.0.0.0/8); widen them with --allow");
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
	uint16_t closed = reservedPort();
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

// A request far above the agent's send limit crosses the broker whole and
// is refused with the limit, not dropped on the way.
TEST_F(AgentBusTest, AProbeTextOfFifteenMegabytesGetsAnErrorReply)
{
	ASSERT_NE(agent, nullptr);
	TcpResponder peer{TcpScript()};
	message m = probeRequest(peer.port(), Script());
	m.insert(AGENT_SEND1, std::string(15'000'000, 'x'));
	auto client = connectClient();
	ASSERT_NE(client, nullptr);
	// Fifteen megabytes cross two hops each way on a machine that may be
	// busy with other tests: the reply may take seconds.
	auto reply = client->call({SERVICE_PROBE_AGENT}, AGENT_CMD_TCP, m, std::chrono::seconds(30));
	ASSERT_TRUE(reply) << client->error();
	EXPECT_EQ(zt::getError(*reply), zt::ERR_FAILED);
	EXPECT_EQ(zt::getErrorText(*reply), "send text 1 of 15000000 bytes is above the 65536-byte limit");
	EXPECT_EQ(peer.accepted(), 0) << "refused before anything is sent";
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
		std::string script = "ip link set lo up && { " + std::string(NETBIOS_RESPONDER) + " --record " + record +
			" --reply-hex " + replyHex + " --ready " + ready +
			(fromPort ? " --from-port " + std::to_string(fromPort) : "") + " & } && while [ ! -e " + ready +
			" ]; do sleep 0.05; done && exec " + PROBEAGENT_BIN + " --allow 127.0.0.0/8";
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

}  // namespace
