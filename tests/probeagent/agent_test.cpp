// The probe agent in-process: commands as the bus delivers them, real peers
// on loopback, replies caught where the looper would send them to the broker.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <functional>
#include <sys/resource.h>

#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "platform/wire/probe_agent_wire.h"
#include "probeagent/netbios.h"
#include "probeagent/probe_agent.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/probeagent/netbios_replies.h"
#include "tests/probeagent/probe_requests.h"
#include "tests/support/recording_looper.h"
#include "tests/support/waiting.h"

namespace {

using namespace probeagent;
using namespace probeagent::test;
using namespace wardex::test;
using zt::message;

using CapturingAgent = RecordingLooperOf<ProbeAgent>;

// A request's fields, as (key, value) of the kinds the agent reads.
struct Field {
	uint32_t key;
	// The alternative held decides the type under which the field is inserted, so the tests spell
	// out uint32_t(...) and std::string(...) instead of passing bare literals.
	std::variant<uint32_t, bool, std::string, zt::Be32> value;
};

// Requests go straight into the agent's dispatch, and answers are looked up by request id in
// agent->sent. A test that needs its own NETBIOS port or time-out limit calls makeAgent before its
// first deliver; otherwise the first delivery makes an agent with the defaults.
class AgentTest : public ::testing::Test {
protected:
	// Replaces an earlier agent together with its recorded replies, which lets a test call it once
	// per case. lastId is not reset, so ids stay distinct across agents.
	void makeAgent(uint16_t netbiosPort = kNetbiosPort, uint32_t maxTimeoutMs = kMaxTimeoutMs)
	{
		agent = std::make_unique<CapturingAgent>(ProbeAgent::Options{zt::AllowList(), netbiosPort, maxTimeoutMs});
		// A failed ASSERT leaves just this method: the failure is recorded, but the calling test
		// goes on.
		ASSERT_TRUE(agent->startUdpService());
	}

	// Delivers a request of the requester source as the broker would; returns its request id.
	uint32_t deliver(uint32_t command, const std::vector<Field>& fields, uint32_t permissions = 0xffffffff,
		uint32_t source = 0x10001)
	{
		message body;
		// visit hands the lambda the value in its own type, so body.insert is chosen per field: a
		// bool goes in as a bool, not as a number.
		for (const Field& f : fields)
			std::visit([&](const auto& v) { body.insert(f.key, v); }, f.value);
		return deliverBody(command, body, permissions, source);
	}
	// The same with the request's fields in a message.
	uint32_t deliverBody(uint32_t command, message m, uint32_t permissions = 0xffffffff, uint32_t source = 0x10001)
	{
		if (!agent)
			makeAgent();
		// The bus fields are added after the caller's own, as the broker would deliver them with
		// the request.
		m.insert(zt::SYS_COMMAND, command);
		m.insert(zt::SYS_WANTS_REPLY, true);
		// Incremented before use, so ids start at 1 and no two requests of a test share one;
		// replyTo relies on that.
		m.insert(zt::SYS_REQID, ++lastId);
		// The first element is the requester. A disconnect notice names that number alone, and it
		// is enough to find the requests to cancel.
		m.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{source, 7});
		m.insert(zt::SYS_PERMISSIONS, permissions);
		agent->dispatch(m);
		return lastId;
	}

	// Returns the first reply with the id, so a second reply to the same request goes unnoticed
	// here; a test that cares counts agent->sent itself.
	std::optional<message> replyTo(uint32_t id)
	{
		for (const message& m : agent->sent)
			if (m.get<uint32_t>(zt::SYS_REQID) == id)
				return m;
		return std::nullopt;
	}

	// Runs the agent's loop until the reply to id is sent.
	message await(uint32_t id)
	{
		// The result of the wait is not looked at: whether a reply is there is decided by the
		// second lookup below.
		serveUntil(*agent, [&] { return replyTo(id).has_value(); });
		auto reply = replyTo(id);
		// EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function returning
		// void. The caller gets an empty message and goes on, with the failure already recorded.
		EXPECT_TRUE(reply) << "no reply to request " << id;
		return reply.value_or(message{});
	}

	// Runs a fixed number of loop steps, for checks that something is cleaned up or that nothing
	// more is sent, where no reply can be awaited.
	void turns(int n)
	{
		for (int i = 0; i < n; i++)
			agent->step(false);
	}

	// The usual fields of a TCP request, with more appended. The port is 32 bits wide so that a
	// test can pass one out of range, such as 70000. Tests that need another time-out write out
	// the whole list.
	static std::vector<Field> tcp(uint32_t port, std::vector<Field> more = {})
	{
		std::vector<Field> f{{AGENT_TIMEOUT, uint32_t(5000)}, {AGENT_ADDRESS, kLoopback}, {AGENT_PORT, uint32_t(port)}};
		f.insert(f.end(), more.begin(), more.end());
		return f;
	}

	std::unique_ptr<CapturingAgent> agent;
	uint32_t lastId = 0;
};

TEST_F(AgentTest, ATcpProbeSucceedsWhenTheAnswerMatches)
{
	TcpResponder http(TcpScript().answer("\r\n\r\n", "HTTP/1.0 200 OK\r\nServer: t\r\n\r\n"));
	message reply = await(deliver(AGENT_CMD_TCP,
		tcp(http.port(),
			{{AGENT_SEND1, std::string("HEAD / HTTP/1.0\r\n\r\n")}, {AGENT_EXPECT1, std::string("^HTTP/1\\.")}})));
	EXPECT_FALSE(zt::isError(reply)) << reply.dump2();
	EXPECT_TRUE(reply.get<bool>(AGENT_RECEIVED));
	EXPECT_TRUE(reply.has(AGENT_ELAPSED));
	EXPECT_LT(reply.get<uint32_t>(AGENT_ELAPSED), 5000u);
	// The peer got the text exactly once and unchanged.
	EXPECT_EQ(http.received(), "HEAD / HTTP/1.0\r\n\r\n");
	turns(2);
	EXPECT_EQ(agent->requestCount(), 0u) << "an answered request is destroyed at the next turn";
}

TEST_F(AgentTest, ReceiveFirstWaitsForTheGreetingAndNeverSendsTheFirstText)
{
	TcpResponder ftp(TcpScript().greet("220 ftp ready\r\n").answer("USER admin\r\n", "331 password please\r\n"));
	message reply = await(deliver(AGENT_CMD_TCP,
		tcp(ftp.port(),
			{{AGENT_RECEIVE_FIRST, true}, {AGENT_SEND1, std::string("never\r\n")},
				{AGENT_EXPECT1, std::string("^220 .*")}, {AGENT_SEND2, std::string("USER admin\r\n")},
				{AGENT_EXPECT2, std::string("^331")}})));
	EXPECT_FALSE(zt::isError(reply)) << reply.dump2();
	// The first send text is set in the request but must not reach the peer: with
	// AGENT_RECEIVE_FIRST, stage one just waits for its pattern.
	EXPECT_EQ(ftp.received(), "USER admin\r\n");
}

TEST_F(AgentTest, ConnectOnlySucceedsOnConnection)
{
	// This peer sends nothing, so the pattern ^SSH- could never match; success shows that a
	// connect-only probe ignores it.
	SilentListener ssh;
	message reply = await(
		deliver(AGENT_CMD_TCP, tcp(ssh.port(), {{AGENT_CONNECT_ONLY, true}, {AGENT_EXPECT1, std::string("^SSH-")}})));
	EXPECT_FALSE(zt::isError(reply)) << reply.dump2();
	EXPECT_TRUE(reply.get<bool>(AGENT_RECEIVED));
}

TEST_F(AgentTest, TcpFailuresCarryTheirTextAndTheElapsedTime)
{
	// 70000 bytes are more than the 65536 a stage may gather, and with nothing but x in them ^220
	// cannot match.
	TcpResponder flood(TcpScript().greet(std::string(70000, 'x')));
	// The greeting does not match ^220 and the connection then closes, so no later text can match:
	// the probe fails at once instead of waiting for its time-out.
	TcpResponder closing(TcpScript().greet("421 go away\r\n").closing());
	struct Case {
		const char* what;
		uint16_t port;
		std::string pattern;
		std::string text;
	};
	const Case cases[] = {
		{"closed port", reservedPort(), "^220", "connect: Connection refused"},
		{"closed by the peer", closing.port(), "^220", "connection closed"},
		{"flood without a match", flood.port(), "^220", "more than 65536 bytes received without a match of pattern 1"},
		{"invalid pattern", flood.port(), "(", "invalid pattern 1 \"(\": "},
	};
	for (const Case& c : cases) {
		message reply = await(deliver(AGENT_CMD_TCP, tcp(c.port, {{AGENT_EXPECT1, c.pattern}})));
		EXPECT_EQ(zt::getError(reply), zt::ERR_FAILED) << c.what;
		// rfind with position 0 tests for a prefix. The invalid-pattern text goes on with a reason
		// that the table leaves open.
		EXPECT_EQ(zt::getErrorText(reply).rfind(c.text, 0), 0u) << c.what << ": " << zt::getErrorText(reply);
		EXPECT_TRUE(reply.has(AGENT_ELAPSED)) << c.what;
		EXPECT_FALSE(reply.has(AGENT_RECEIVED)) << c.what;
	}
}

TEST_F(AgentTest, ATimeOutAnswersTimeoutWithoutElapsedTime)
{
	SilentListener silent;
	// The 5 here is milliseconds: long enough to connect on loopback, and the test need not wait
	// longer for a peer that stays silent.
	message reply = await(deliver(AGENT_CMD_TCP,
		{{AGENT_TIMEOUT, uint32_t(5)}, {AGENT_ADDRESS, kLoopback}, {AGENT_PORT, uint32_t(silent.port())},
			{AGENT_EXPECT1, std::string("^220")}}));
	EXPECT_EQ(zt::getError(reply), zt::ERR_TIMEOUT);
	EXPECT_EQ(zt::getErrorText(reply), "timeout");
	EXPECT_FALSE(reply.has(AGENT_ELAPSED));
	// Gives the agent a chance to send a wrong second reply, for instance while it takes down the
	// connection, before the replies are counted.
	turns(3);
	EXPECT_EQ(agent->sent.size(), 1u) << "one reply only";
}

TEST_F(AgentTest, TheDefaultTcpProbesSucceedAgainstServicesThatSpeakTheirProtocol)
{
	// script is what the agent is asked to do, peer is the service played against it, and up tells
	// whether the probe should succeed.
	struct Case {
		const char* name;
		Script script;
		TcpScript peer;
		bool up;
	};
	const Script ftp = Script().receivingFirst().stage("", "^220 .*").stage("USER admin\r\n", "^331");
	// Asks for SMTP within the greeting because FTP servers greet with 220 too; the case against
	// an FTP server below depends on it.
	const Script smtp = Script().receivingFirst().stage("", "^220.*SMTP").stage("EHLO admin\r\n", "^250.*");
	const Script connectOnly = Script().connectingOnly();
	const Case cases[] = {
		{"tcp echo", Script().stage("Hey Wardex!", "^Hey Wardex!"), TcpScript().echoing(), true},
		{"ftp", ftp, TcpScript().greet("220 ProFTPD ready\r\n").answer("USER admin\r\n", "331 Password required\r\n"),
			true},
		{"ssh", connectOnly, TcpScript().greet("SSH-2.0-OpenSSH_9.2\r\n"), true},
		{"telnet", connectOnly, TcpScript(), true},
		{"smtp", smtp,
			TcpScript()
				.greet("220 mail.test ESMTP Postfix\r\n")
				.answer("EHLO admin\r\n", "250-mail.test\r\n250 8BITMIME\r\n"),
			true},
		{"time", Script().receivingFirst().stage("", "^."), TcpScript().greet(std::string("\xe9\x5c\x2a\x10", 4)),
			true},
		{"gopher", Script().stage("\r\n", "^."), TcpScript().answer("\r\n", "iWelcome\tfake\t(NULL)\t0\r\n.\r\n"),
			true},
		{"http", Script().stage("HEAD / HTTP/1.0\r\n\r\n", "^HTTP/1\\."),
			TcpScript().answer("\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), true},
		{"pop3", Script().receivingFirst().stage("", "^\\+OK "), TcpScript().greet("+OK Dovecot ready.\r\n"), true},
		{"nntp", Script().receivingFirst().stage("", "^2"), TcpScript().greet("200 news.test NNRP ready\r\n"), true},
		{"imap4", Script().receivingFirst().stage("", "^."), TcpScript().greet("* OK [CAPABILITY IMAP4rev1] ready\r\n"),
			true},
		{"printer", connectOnly, TcpScript(), true},
		{"talmor management", connectOnly, TcpScript(), true},
		{"smtp against an ftp server", smtp,
			TcpScript().greet("220 ProFTPD ready\r\n").answer("USER admin\r\n", "331 Password required\r\n"), false},
		{"pop3 refused", Script().receivingFirst().stage("", "^\\+OK "), TcpScript().greet("-ERR busy\r\n"), false},
	};
	for (const Case& c : cases) {
		TcpResponder peer(c.peer);
		// 5000 ms is an upper bound that a matching probe does not use up. The failing cases wait
		// out their whole time-out, so they get 500.
		message reply = await(deliverBody(AGENT_CMD_TCP, probeRequest(peer.port(), c.script, c.up ? 5000 : 500)));
		// A greeting that does not match is no failure in itself: the agent waits for more text,
		// so "-ERR busy" against ^\+OK ends as a time-out.
		EXPECT_EQ(zt::getError(reply), c.up ? 0u : zt::ERR_TIMEOUT) << c.name << ": " << reply.dump2();
	}
}

// A back-reference makes the C library backtrack for minutes on one reply;
// such patterns are refused with the reason, before anything is sent.
TEST_F(AgentTest, PatternsWithBackReferencesAreRefusedBeforeConnectingEveryTime)
{
	TcpResponder peer(TcpScript().greet(std::string(1000, 'a')));
	struct Case {
		std::string pattern;
		std::string why;
	};
	// The reason names the first back-reference in the pattern: the second case holds both \2 and
	// \1, and \2 comes first.
	const Case cases[] = {
		{"(a*)*\\1", "back-reference \\1 not allowed"},
		{"^((a*)(b\\2)*)*\\1$", "back-reference \\2 not allowed"},
	};
	// Compiled patterns are kept for the next probe; refused ones are not,
	// and each request with one hears why.
	for (int attempt = 0; attempt < 2; attempt++)
		for (const Case& c : cases) {
			message reply = await(
				deliverBody(AGENT_CMD_TCP, probeRequest(peer.port(), Script().receivingFirst().stage("", c.pattern))));
			EXPECT_EQ(zt::getError(reply), zt::ERR_FAILED);
			EXPECT_EQ(zt::getErrorText(reply), "invalid pattern 1 \"" + c.pattern + "\": " + c.why)
				<< "attempt " << attempt;
		}
	turns(2);
	// Checked after two more turns, so that a connection begun late would still be counted.
	EXPECT_EQ(peer.accepted(), 0);
}

TEST_F(AgentTest, UdpProbesSucceedOnAnAnswerAndTimeOutOnAClosedPort)
{
	// Sends each datagram back as it came.
	UdpResponder echo([](const std::string& d) { return std::optional<std::string>(d); });
	UdpResponder empty(UdpResponder::always(""));
	uint16_t closed = reservedPort();
	struct Case {
		const char* what;
		uint16_t port;
		std::string send, expect;
		uint32_t error;
	};
	// error does double duty: it is the expected code, and a nonzero one also picks the short
	// time-out of 300 ms below, since those probes wait to the end.
	const Case cases[] = {
		{"echo", echo.port(), "ping\r\n", "^ping", 0},
		{"a zero-length datagram is an answer", empty.port(), "ping", "", 0},
		{"echo, no match", echo.port(), "ping", "^pong", zt::ERR_TIMEOUT},
		// The ICMP port-unreachable is a receive error, not an answer.
		{"closed port", closed, "ping", "", zt::ERR_TIMEOUT},
	};
	for (const Case& c : cases) {
		message reply = await(deliver(AGENT_CMD_UDP,
			{{AGENT_TIMEOUT, uint32_t(c.error ? 300 : 5000)}, {AGENT_ADDRESS, kLoopback},
				{AGENT_PORT, uint32_t(c.port)}, {AGENT_SEND1, c.send}, {AGENT_EXPECT1, c.expect}}));
		EXPECT_EQ(zt::getError(reply), c.error) << c.what << ": " << reply.dump2();
		// The elapsed time belongs to an answered probe; a time-out reply goes without it.
		EXPECT_EQ(reply.has(AGENT_ELAPSED), c.error == 0) << c.what;
	}
}

TEST_F(AgentTest, TheRadiusProbeRecognisesAnAccessReject)
{
	// Access-Request: code 1, id 0x44, length 44, authenticator, User-Name of 4
	// characters, User-Password of 16 bytes, then one zero byte.
	std::string request = std::string("\x01\x44\x00\x2c", 4) + std::string(16, '\x5a') +
		std::string("\x01\x06test", 6) + std::string("\x02\x12", 2) + std::string(16, '\xa5') + std::string(1, '\0');
	// The length field says 44 (0x2c): 4 bytes of header, 16 of authenticator, 6 of name
	// attribute, 18 of password attribute. The trailing zero byte makes 45 and must be sent as
	// well. The lengths passed to std::string keep the NUL bytes in the literals.
	ASSERT_EQ(request.size(), 45u);
	// Code 3 with the request's id 0x44 and length 0x14, which is 20: the 4 header bytes and a
	// 16-byte authenticator.
	UdpResponder radius(UdpResponder::always(std::string("\x03\x44\x00\x14", 4) + std::string(16, '\x11')));
	// The pattern is the reply's first two bytes, code 3 and id 0x44, which is 'D'. It is written
	// as two literals because "\x03D" would be read as the single escape \x3D.
	message reply = await(deliverBody(AGENT_CMD_UDP,
		probeRequest(radius.port(),
			Script().stage(request,
				"\x03"
				"D"))));
	EXPECT_FALSE(zt::isError(reply)) << reply.dump2();
	ASSERT_EQ(radius.received().size(), 1u);
	EXPECT_EQ(radius.received()[0], request) << "sent byte for byte";
}

TEST_F(AgentTest, ConcurrentUdpProbesOfOneTargetEachGetTheirOwnAnswer)
{
	// Each probe has a port of its own: two sharing one would share the
	// address pair towards the target, and one of them would go unanswered.
	rlimit limit{};
	// A thousand probes hold a thousand sockets at once, which can exceed the soft limit on open
	// files. A process may raise that as far as the hard limit without privileges.
	getrlimit(RLIMIT_NOFILE, &limit);
	limit.rlim_cur = limit.rlim_max;
	setrlimit(RLIMIT_NOFILE, &limit);
	UdpResponder echo([](const std::string& d) { return std::optional<std::string>(d); });
	// The same agent serves the three rounds, so the later ones run on whatever the earlier ones
	// left behind.
	for (int round = 0; round < 3; round++) {
		std::vector<uint32_t> ids;
		for (int i = 0; i < 1000; i++) {
			std::string text = "probe-" + std::to_string(i);
			// The pattern is anchored at both ends: without the $, the answer probe-10 would
			// satisfy the probe that sent probe-1.
			ids.push_back(deliver(AGENT_CMD_UDP,
				{{AGENT_TIMEOUT, uint32_t(3000)}, {AGENT_ADDRESS, kLoopback}, {AGENT_PORT, uint32_t(echo.port())},
					{AGENT_SEND1, text}, {AGENT_EXPECT1, "^" + text + "$"}}));
		}
		int unanswered = 0;
		// Waiting in order loses nothing: replies that come in meanwhile stay in agent->sent until
		// their id is asked for.
		for (uint32_t id : ids)
			unanswered += zt::getError(await(id)) != 0;
		ASSERT_EQ(unanswered, 0) << "round " << round;
	}
}

TEST_F(AgentTest, ANetbiosQueryAnswersTheNamesOfTheQueriedHost)
{
	UdpResponder host([](const std::string& query) {
		Reply r;
		// The reply must repeat the query's id; the agent refuses one that carries another.
		r.id = queryId(query);
		// A name entry is 15 characters padded with spaces and one suffix byte, 16 in all. Where
		// the suffix is \0, the length is given to std::string so that the byte is kept. OTHER is
		// a second unique name, which must not displace FILESERVER01.
		r.entries = {unique("FILESERVER01   \x20"), group(std::string("WORKGROUP      \0", 16)),
			unique(std::string("OTHER          \0", 16))};
		return std::optional<std::string>(r.bytes());
	});
	makeAgent(host.port());
	message reply = await(deliver(AGENT_CMD_NETBIOS, {{AGENT_ADDRESS, kLoopback}}));
	EXPECT_FALSE(zt::isError(reply)) << reply.dump2();
	EXPECT_EQ(reply.get<std::string>(zt::OBJ_NAME), "FILESERVER01");
	EXPECT_EQ(reply.get<std::string>(AGENT_GROUP_NAME), "WORKGROUP");
	EXPECT_TRUE(reply.has(AGENT_ELAPSED));
	ASSERT_EQ(host.received().size(), 1u);
	// The agent draws the id, so the expected query is built with the id found in the datagram,
	// and the rest is compared byte for byte.
	EXPECT_EQ(host.received()[0], netbiosQuery(queryId(host.received()[0])));
	// The answered query no longer waits, so its id is not held any longer.
	EXPECT_EQ(agent->udpService().waitingQueries(), 0u);
}

TEST_F(AgentTest, NetbiosAnswersThatMustNotCountEndByTheTimeOut)
{
	// Builds an answer that would count and lets change spoil it, so a case differs from a good
	// answer in the one thing it names.
	auto answerWith = [](std::function<void(Reply&)> change) {
		// change is captured by copy because the returned function outlives this call's parameter.
		return [change](const std::string& query) {
			Reply r;
			r.id = queryId(query);
			r.entries = {unique("HOST           \x20")};
			change(r);
			return std::optional<std::string>(r.bytes());
		};
	};
	struct Case {
		const char* what;
		UdpResponder::Answer answer;
		bool fromOtherPort;
		const char* logged;
	};
	// 0x04 lacks the top bit 0x80, which marks a response. Flipping one bit of the id makes sure
	// it differs from the query's. The last answer is left intact: its source port alone rules it
	// out.
	const Case cases[] = {
		{"result code 3", answerWith([](Reply& r) { r.result = 3; }), false, "NETBIOS: error 3"},
		{"response bit clear", answerWith([](Reply& r) { r.flags = 0x04; }), false, "NETBIOS: not a response"},
		{"another transaction id", answerWith([](Reply& r) { r.id ^= 0x8000; }), false, "Netbios: unknown id "},
		{"answered from another port", answerWith([](Reply&) {}), true, " ignored, the query went to 127.0.0.1:"},
	};
	for (const Case& c : cases) {
		// A new capture per case, so a line logged for an earlier case cannot satisfy this one.
		zt::LogCapture log;
		UdpResponder host(c.answer, c.fromOtherPort);
		makeAgent(host.port());
		message reply = await(deliver(AGENT_CMD_NETBIOS, {{AGENT_TIMEOUT, uint32_t(300)}, {AGENT_ADDRESS, kLoopback}}));
		// The answer is logged and dropped without ending the request, which goes on waiting for a
		// good one.
		EXPECT_EQ(zt::getError(reply), zt::ERR_TIMEOUT) << c.what << ": " << reply.dump2();
		EXPECT_TRUE(log.contains(c.logged)) << c.what;
		EXPECT_EQ(agent->udpService().waitingQueries(), 0u) << c.what;
	}
}

TEST_F(AgentTest, ADatagramGoesOutAsItIsAndIsNeverAnswered)
{
	UdpResponder syslog;
	deliver(AGENT_CMD_UDP_SEND,
		{{AGENT_ADDRESS, kLoopback}, {AGENT_PORT, uint32_t(syslog.port())}, {AGENT_PAYLOAD, std::string("<13>hello")}});
	deliver(AGENT_CMD_UDP_SEND,
		{{AGENT_ADDRESS, kLoopback}, {AGENT_PORT, uint32_t(syslog.port())}, {AGENT_PAYLOAD, std::string()}});
	// There is no reply to await here, so the test waits for the peer to have both datagrams.
	ASSERT_TRUE(syslog.waitFor(2));
	// The empty payload still goes out, as a datagram of zero length.
	EXPECT_EQ(syslog.received(), (std::vector<std::string>{"<13>hello", ""}));
	turns(5);
	// The requests were marked as wanting a reply, so the silence comes from the command itself. A
	// refused or failed send is answered all the same, as other tests here show.
	EXPECT_TRUE(agent->sent.empty());
}

TEST_F(AgentTest, TargetsOutsideTheAllowListAreRefusedBeforeAnythingIsSent)
{
	zt::Be32 outside{htonl(0x0a000001)};  // 10.0.0.1
	for (uint32_t command : {AGENT_CMD_TCP, AGENT_CMD_UDP, AGENT_CMD_NETBIOS, AGENT_CMD_UDP_SEND}) {
		// The same port goes with all four commands, so the address is what they have in common to
		// be refused for.
		message reply = await(deliver(command, {{AGENT_ADDRESS, outside}, {AGENT_PORT, uint32_t(80)}}));
		EXPECT_EQ(zt::getError(reply), zt::ERR_FAILED) << command;
		EXPECT_EQ(zt::getErrorText(reply),
			"target 10.0.0.1 is not in the allowed networks (127.0.0.0/8,::1/128); widen them with --allow")
			<< command;
	}
	// Checked without a further turn: a refused request leaves no record behind to be destroyed.
	EXPECT_EQ(agent->requestCount(), 0u);
	// Cut to 16 bits, 70000 would become the valid port 4464; it has to be refused instead.
	message reply = await(deliver(AGENT_CMD_TCP, tcp(70000)));
	EXPECT_EQ(zt::getErrorText(reply), "bad port 70000");
}

TEST_F(AgentTest, CommandsNeedTheirPermissionBitsAndOthersGoToTheLooper)
{
	SilentListener peer;
	message refused = await(
		deliver(AGENT_CMD_TCP, tcp(peer.port(), {{AGENT_CONNECT_ONLY, true}}), zt::PERM_READ | zt::PERM_WRITE));
	EXPECT_EQ(zt::getError(refused), zt::ERR_NOT_PERMITTED);
	// 0x200 alone is enough, without the read and write bits that were refused above.
	message allowed = await(deliver(AGENT_CMD_TCP, tcp(peer.port(), {{AGENT_CONNECT_ONLY, true}}), 0x200));
	EXPECT_FALSE(zt::isError(allowed)) << allowed.dump2();
	// 99 is no command of the agent's, and its default permissions are complete, so the error is
	// about the command and not about rights.
	message unknown = await(deliver(99, {}));
	EXPECT_EQ(zt::getError(unknown), zt::ERR_BAD_ARGUMENT);
}

TEST_F(AgentTest, TimeOutsAreCutToTheAgentsLongest)
{
	SilentListener silent;
	UdpResponder quiet;  // takes datagrams and queries, never answers
	// The second argument cuts time-outs to 300 ms. quiet serves both as the UDP target and as the
	// host for NETBIOS queries.
	makeAgent(quiet.port(), 300);
	const uint32_t forever = 0xffffffff;  // 49 days
	struct Case {
		const char* what;
		uint32_t command;
		std::vector<Field> fields;
	};
	const Case cases[] = {
		{"tcp", AGENT_CMD_TCP,
			{{AGENT_TIMEOUT, forever}, {AGENT_ADDRESS, kLoopback}, {AGENT_PORT, uint32_t(silent.port())},
				{AGENT_EXPECT1, std::string("^220")}}},
		{"udp", AGENT_CMD_UDP,
			{{AGENT_TIMEOUT, forever}, {AGENT_ADDRESS, kLoopback}, {AGENT_PORT, uint32_t(quiet.port())},
				{AGENT_SEND1, std::string("ping")}}},
		{"netbios", AGENT_CMD_NETBIOS, {{AGENT_TIMEOUT, forever}, {AGENT_ADDRESS, kLoopback}}},
	};
	for (const Case& c : cases) {
		message reply = await(deliver(c.command, c.fields));
		EXPECT_EQ(zt::getError(reply), zt::ERR_TIMEOUT) << c.what << ": " << reply.dump2();
	}
}

// The notice as the broker sends it: the broker is the source, and the one that left stands in a
// field of its own.
zt::message disconnectNotice(uint32_t departed)
{
	message notice;
	notice.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{zt::BUS_BROKER});
	notice.insert(zt::SYS_COMMAND, zt::BUS_CMD_DISCONNECTED);
	notice.insert_vector(zt::BUS_DEPARTED, std::vector<uint32_t>{departed});
	return notice;
}

TEST_F(AgentTest, ARequesterThatLeavesHasItsProbesCancelled)
{
	TcpResponder mute(TcpScript().answer("never", ""));  // accepts and reads, never answers
	UdpResponder quiet;
	makeAgent(quiet.port());
	const uint32_t leaving = 0x10001, staying = 0x10002, all = 0xffffffff;
	// Asks for a text that neither peer sends, so these requests stay open until they are
	// cancelled or time out.
	auto waitFor220 = [](uint16_t port, uint32_t timeoutMs) {
		return std::vector<Field>{{AGENT_TIMEOUT, timeoutMs}, {AGENT_ADDRESS, kLoopback}, {AGENT_PORT, uint32_t(port)},
			{AGENT_EXPECT1, std::string("^220")}};
	};
	deliver(AGENT_CMD_TCP, waitFor220(mute.port(), 30000), all, leaving);
	deliver(AGENT_CMD_UDP, waitFor220(quiet.port(), 30000), all, leaving);
	deliver(AGENT_CMD_NETBIOS, {{AGENT_TIMEOUT, uint32_t(30000)}, {AGENT_ADDRESS, kLoopback}}, all, leaving);
	uint32_t stays = deliver(AGENT_CMD_TCP, waitFor220(mute.port(), 1000), all, staying);
	// Both TCP connections must be up before the notice goes in; otherwise there would be no
	// connection whose closing could be counted.
	ASSERT_TRUE(serveUntil(*agent, [&] { return mute.accepted() == 2; }));
	// Two TCP probes, one UDP probe and one NETBIOS query; the last is the one waiting query
	// below.
	ASSERT_EQ(agent->requestCount(), 4u);
	ASSERT_EQ(agent->udpService().waitingQueries(), 1u);

	zt::LogCapture log;
	agent->dispatch(disconnectNotice(leaving));
	ASSERT_TRUE(serveUntil(*agent, [&] { return mute.closedByClients() == 1; })) << "the leaver's connection is closed";
	// The cancelled requests are given up in a later turn, so the count is read after two.
	turns(2);
	EXPECT_EQ(agent->requestCount(), 1u);
	EXPECT_EQ(agent->udpService().waitingQueries(), 0u) << "the transaction id is given back";
	EXPECT_TRUE(agent->sent.empty()) << "nobody is left to answer";
	// 65537 is the leaving requester's 0x10001 in decimal, and its 3 requests are the TCP, UDP and
	// NETBIOS ones.
	EXPECT_TRUE(log.contains("3 requests of 65537 cancelled, it has left the bus"));
	EXPECT_EQ(zt::getError(await(stays)), zt::ERR_TIMEOUT) << "the other requester's probe runs on";
}

// Texts above the send limit are refused before anything is sent; a
// datagram the socket cannot send is answered with the socket's reason.
TEST_F(AgentTest, TextsAboveTheSendLimitAndUnsendableDatagramsGetAnErrorReply)
{
	UdpResponder sink;
	SilentListener silent;
	const std::string aboveLimit(kMaxSendBytes + 1, 'x');
	// An IPv4 datagram holds at most 65507 bytes of UDP data: 65535 less 20 for the IP header and
	// 8 for the UDP header. So 65520 passes the agent's own limit of 65536 and fails in the
	// socket.
	const std::string tooLongForUdp(65520, 'x');  // within the limit, above what an IPv4 datagram holds
	// The key says which field carries the text. The third-text case sets no first or second, so
	// the number in the error follows the field, not a count of the texts present.
	auto to = [](uint16_t port, uint32_t key, const std::string& text) {
		return std::vector<Field>{{AGENT_TIMEOUT, uint32_t(5000)}, {AGENT_ADDRESS, kLoopback},
			{AGENT_PORT, uint32_t(port)}, {key, text}};
	};
	struct Case {
		const char* what;
		uint32_t command;
		std::vector<Field> fields;
		std::string text;
	};
	const Case cases[] = {
		{"tcp, first text", AGENT_CMD_TCP, to(silent.port(), AGENT_SEND1, aboveLimit),
			"send text 1 of 65537 bytes is above the 65536-byte limit"},
		{"tcp, third text", AGENT_CMD_TCP, to(silent.port(), AGENT_SEND3, aboveLimit),
			"send text 3 of 65537 bytes is above the 65536-byte limit"},
		{"udp, second text", AGENT_CMD_UDP, to(sink.port(), AGENT_SEND2, aboveLimit),
			"send text 2 of 65537 bytes is above the 65536-byte limit"},
		{"datagram of 70000 bytes", AGENT_CMD_UDP_SEND, to(sink.port(), AGENT_PAYLOAD, std::string(70000, 'x')),
			"payload of 70000 bytes is above the 65536-byte limit"},
		{"datagram too long for UDP", AGENT_CMD_UDP_SEND, to(sink.port(), AGENT_PAYLOAD, tooLongForUdp),
			"sendto: Message too long"},
		{"udp probe text too long for UDP", AGENT_CMD_UDP, to(sink.port(), AGENT_SEND1, tooLongForUdp),
			"send: Message too long"},
	};
	for (const Case& c : cases) {
		message reply = await(deliver(c.command, c.fields));
		EXPECT_EQ(zt::getError(reply), zt::ERR_FAILED) << c.what;
		EXPECT_EQ(zt::getErrorText(reply), c.text) << c.what;
	}
	turns(2);
	EXPECT_EQ(agent->requestCount(), 0u);
	// Neither the refused texts nor the oversized datagrams reached the peer, not even cut short.
	EXPECT_TRUE(sink.received().empty());
}

// However a request ends, its record is given back, and the next request
// built in it answers as a fresh one would: nothing of the last probe, and no
// field of the last answer, carries over.
TEST_F(AgentTest, ARequestRecordIsReusedAfterEveryWayARequestEnds)
{
	UdpResponder echo([](const std::string& d) { return std::optional<std::string>(d); });
	TcpResponder greeter(TcpScript().greet("220 ready\r\n"));
	TcpResponder mute(TcpScript().answer("never", ""));  // accepts and reads, never answers
	uint16_t closed = reservedPort();
	makeAgent();
	const uint32_t leaving = 0x10005, all = 0xffffffff;
	auto expect220 = std::vector<Field>{{AGENT_EXPECT1, std::string("^220")}};
	// One way for a request to end; run brings it about and checks its outcome.
	struct Ending {
		const char* what;
		std::function<void()> run;
	};
	// The endings run one after another on one agent, so each follow-up probe is built in the
	// record that the ending just gave back. The failure leaves an error text and the success
	// AGENT_RECEIVED, the two fields the follow-up must not show.
	const Ending endings[] = {
		{"a time-out",
			[&] {
				message reply = await(deliver(AGENT_CMD_UDP,
					{{AGENT_TIMEOUT, uint32_t(200)}, {AGENT_ADDRESS, kLoopback}, {AGENT_PORT, uint32_t(closed)},
						{AGENT_SEND1, std::string("ping")}, {AGENT_EXPECT1, std::string("^ping")}}));
				EXPECT_EQ(zt::getError(reply), zt::ERR_TIMEOUT);
			}},
		{"a failure",
			[&] {
				message reply = await(deliver(AGENT_CMD_TCP, tcp(closed, expect220)));
				EXPECT_EQ(zt::getError(reply), zt::ERR_FAILED) << reply.dump2();
			}},
		{"a success with a connection",
			[&] {
				message reply = await(deliver(AGENT_CMD_TCP, tcp(greeter.port(), expect220)));
				EXPECT_EQ(zt::getError(reply), 0u) << reply.dump2();
				EXPECT_TRUE(reply.get<bool>(AGENT_RECEIVED));
			}},
		{"a requester that left",
			[&] {
				// accepted() counts over the peer's whole life, so the test waits for one more
				// than before.
				int before = mute.accepted();
				deliver(AGENT_CMD_TCP, tcp(mute.port(), expect220), all, leaving);
				ASSERT_TRUE(serveUntil(*agent, [&] { return mute.accepted() == before + 1; }));
				agent->dispatch(disconnectNotice(leaving));
			}},
	};
	for (const Ending& ending : endings) {
		ending.run();
		// The reply is sent before the record is given back, so the loop runs on until no request
		// is left.
		ASSERT_TRUE(serveUntil(*agent, [&] { return agent->requestCount() == 0; })) << ending.what;
		// Exactly one, because requests here never overlap: 0 would mean the record was lost, 2
		// that a new one was made beside it.
		EXPECT_EQ(agent->spareRecords(), 1u) << ending.what << ": its record is kept for the next request";
		agent->sent.clear();

		message reply = await(deliver(AGENT_CMD_UDP,
			{{AGENT_TIMEOUT, uint32_t(5000)}, {AGENT_ADDRESS, kLoopback}, {AGENT_PORT, uint32_t(echo.port())},
				{AGENT_SEND1, std::string("ping")}, {AGENT_EXPECT1, std::string("^ping")}}));
		EXPECT_EQ(zt::getError(reply), 0u) << ending.what << ": " << reply.dump2();
		EXPECT_FALSE(reply.has(zt::SYS_ERROR_TEXT)) << ending.what;
		EXPECT_FALSE(reply.has(AGENT_RECEIVED)) << ending.what << ": a datagram answer tells of no connection";
		EXPECT_TRUE(reply.has(AGENT_ELAPSED)) << ending.what;
		ASSERT_TRUE(serveUntil(*agent, [&] { return agent->requestCount() == 0; })) << ending.what;
		EXPECT_EQ(agent->spareRecords(), 1u) << ending.what << ": the same record served the next request";
	}
}

}  // namespace
