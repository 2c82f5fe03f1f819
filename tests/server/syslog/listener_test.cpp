// The syslog listener: it follows the configuration's port and switch, its
// datagrams reach the rules and the traffic counters, empty reads are
// skipped, a failed bind is not retried until the settings change, a port
// another socket shares is taken with a warning, and datagrams beyond a
// turn's share of time for matching wait in the socket.
#include "platform/courier/lstream.h"
#include "server/rules/stats_sampler.h"
#include "tests/server/syslog/syslog_fixture.h"
#include "tests/support/ports.h"

namespace syslogtest {
namespace {

// Ends in a log line built from the notification's prefix, the dotted sender and the payload, so
// it checks the whole path from socket through rule to Log Entries.
TEST_F(SyslogTest, AMessageGoesThroughTheDefaultRuleIntoTheLog)
{
	ASSERT_NE(listener(), nullptr);
	EXPECT_EQ(listener()->localPort(), port);
	send("hello");
	// Nothing reads the socket until the loop is served, so loggedCount has to come before any
	// look at logged() or the counters.
	ASSERT_TRUE(loggedCount(1));
	EXPECT_EQ(logged(), (std::vector<std::string>{"syslog: 127.0.0.1: hello"}));
}

TEST_F(SyslogTest, ReceivedDatagramsAreCountedAsReceived)
{
	// The counters are compared as differences, because the fixture's setup may already have moved
	// them. Index 1 holds the bytes received and index 0 the bytes sent.
	TrafficValues before = traffic.values();
	send("twelve bytes");
	ASSERT_TRUE(loggedCount(1));
	// The payload alone counts: "twelve bytes" is 12 characters, with no IP or UDP header added.
	EXPECT_EQ(traffic.values()[1] - before[1], 12u);
	EXPECT_EQ(traffic.values()[0] - before[0], 0u) << "nothing was sent";
}

TEST_F(SyslogTest, AnEmptyDatagramIsNoMessage)
{
	send("");
	// The second datagram is the marker. It comes from the same socket after the empty one, so
	// once it is logged the empty one has had its turn, and a single entry proves that it was
	// skipped.
	send("after");
	ASSERT_TRUE(loggedCount(1));
	EXPECT_EQ(logged(), (std::vector<std::string>{"syslog: 127.0.0.1: after"}));
}

TEST_F(SyslogTest, LongDatagramsAreCutAtTheLimit)
{
	send(std::string(kMaxDatagramBytes + 100, 'x'));
	ASSERT_TRUE(loggedCount(1));
	// The limit applies to the datagram alone. The address prefix is added afterwards and does not
	// shorten the kept text; the 100 bytes beyond the limit are gone and do not turn up as a
	// second message.
	EXPECT_EQ(logged()[0], "syslog: 127.0.0.1: " + std::string(kMaxDatagramBytes, 'x'));
}

TEST_F(SyslogTest, SwitchingOffClosesAndANewPortMovesTheListener)
{
	EXPECT_FALSE(zt::isError(setSyslog(false, port)));
	EXPECT_EQ(listener(), nullptr);
	uint16_t other = reservedPort();
	EXPECT_FALSE(zt::isError(setSyslog(true, other)));
	ASSERT_NE(listener(), nullptr);
	EXPECT_EQ(listener()->localPort(), other);
	UdpSocket* same = listener();
	EXPECT_FALSE(zt::isError(setSyslog(true, other)));
	EXPECT_EQ(listener(), same) << "unchanged settings keep the socket";
}

TEST_F(SyslogTest, AFailedBindIsNotRetriedUntilThePortChanges)
{
	uint16_t taken = reservedPort();
	// This holder does not set SO_REUSEADDR, so the listener's bind fails even though the listener
	// sets the option itself. The zeroed address below means any interface.
	int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_port = htons(taken);
	ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
	// The capture has to exist before the settings change, since the bind and its error message
	// happen inside that call.
	zt::LogCapture capture;
	EXPECT_FALSE(zt::isError(setSyslog(true, taken)));
	// A failed bind leaves a listener object that is not open, whereas switching off leaves none.
	// The two states must stay distinct for the checks below.
	ASSERT_NE(listener(), nullptr);
	EXPECT_FALSE(listener()->isOpen());
	EXPECT_TRUE(capture.contains("UDP: bind: " + std::to_string(EADDRINUSE))) << capture.text();
	::close(holder);
	// The holder is closed by now, so a bind would succeed. The listener can stay closed only
	// because the settings are the same as before.
	EXPECT_FALSE(zt::isError(setSyslog(true, taken)));
	EXPECT_FALSE(listener()->isOpen()) << "the same port is not tried again";
	// Switching off is itself a change of settings, so the following switch on counts as new and
	// binds again with the same port number.
	EXPECT_FALSE(zt::isError(setSyslog(false, taken)));
	EXPECT_FALSE(zt::isError(setSyslog(true, taken)));
	ASSERT_NE(listener(), nullptr);
	EXPECT_TRUE(listener()->isOpen()) << "off and on again tries again";
}

TEST_F(SyslogTest, APortAnotherSocketSharesIsTakenWithAWarningNamingIt)
{
	// Another program that set SO_REUSEADDR as the listener does: both binds succeed.
	uint16_t shared = reservedPort();
	int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
	int on = 1;
	ASSERT_EQ(::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_port = htons(shared);
	ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
	uint16_t alone = reservedPort();
	const std::string warning = " is held by another socket as well";
	struct Case {
		uint16_t port;
		bool warned;
	};
	// The shared port comes first, so the second case also moves a listener away from a port it
	// was warned about. Each case has its own capture; with one for both, a warning from the first
	// would still be there in the second.
	for (const Case& c : {Case{shared, true}, Case{alone, false}}) {
		zt::LogCapture capture;
		EXPECT_FALSE(zt::isError(setSyslog(true, c.port)));
		ASSERT_NE(listener(), nullptr);
		EXPECT_TRUE(listener()->isOpen()) << c.port;
		EXPECT_EQ(capture.contains("Syslog: UDP port " + std::to_string(c.port) + warning), c.warned)
			<< c.port << ": " << capture.text();
	}
	::close(holder);
}

TEST_F(SyslogTest, DatagramsBeyondTheTurnsShareWaitInTheSocketForTheNextTurn)
{
	zt::LogCapture capture;
	TrafficValues before = traffic.values();
	for (const char* text : {"first", "second", "third"})
		send(text);
	// This turn's share is taken before the datagrams are read.
	rules().budget().spent(SyslogTurnBudget::kPerTurn);
	// A single turn by hand. Serving through loggedCount would run on into later turns with a
	// fresh share, and the state of the full turn could not be seen.
	looper.step(false);
	EXPECT_EQ(traffic.values()[1] - before[1], 0u) << "nothing read in the full turn";
	EXPECT_TRUE(logged().empty());
	EXPECT_EQ(rules().budget().fullTurns(), 1u);
	EXPECT_TRUE(capture.contains("datagrams wait in the socket")) << capture.text();
	ASSERT_TRUE(loggedCount(3)) << "the waiting datagrams are matched in the next turns, none lost";
	// The order is checked too: the datagrams wait in the socket's queue and are read first in,
	// first out.
	EXPECT_EQ(logged(),
		(std::vector<std::string>{"syslog: 127.0.0.1: first", "syslog: 127.0.0.1: second",
			"syslog: 127.0.0.1: third"}));
}

TEST_F(SyslogTest, SentDatagramsAreCountedAsSent)
{
	// This socket reports to the same counters as the listener, so what it sends and what the
	// listener reads would show up in one set of values.
	ref<UdpSocket> out(new UdpSocket(&traffic));
	TrafficValues before = traffic.values();
	ASSERT_TRUE(out->sendTo("ping", 4, htonl(INADDR_LOOPBACK), port));
	EXPECT_EQ(traffic.values()[0] - before[0], 4u);
	// Both ways of sending are counted: sendTo with an address gives 4 bytes, and send on the
	// connected socket brings the total to 8.
	ASSERT_TRUE(out->connect(htonl(INADDR_LOOPBACK), port));
	ASSERT_TRUE(out->send("ping", 4));
	EXPECT_EQ(traffic.values()[0] - before[0], 8u);
	// The loop is not served in this test, so both datagrams are still unread in the listener's
	// socket and the received count has not moved.
	EXPECT_EQ(traffic.values()[1] - before[1], 0u);
}

TEST_F(SyslogTest, StoppingTheServerClosesTheListener)
{
	stopServer();
	// The port is free again: a socket of its own binds it.
	int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
	// The probe does not set SO_REUSEADDR, so its bind would fail if the listener still held the
	// port.
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_port = htons(port);
	EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
	::close(probe);
}

}  // namespace
}  // namespace syslogtest
