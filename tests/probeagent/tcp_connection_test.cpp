// Outgoing TCP connections against real loopback peers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <functional>

#include "probeagent/tcp_connection.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/support/waiting.h"

namespace {

using probeagent::TcpConnection;
using wardex::test::TcpResponder;
using wardex::test::TcpScript;

// Drives a single TcpConnection from the test's own thread, while the peers serve on theirs.
// open() installs callbacks that collect the data and the close texts in the fixture's fields; the
// tests then turn the runner, through runUntil or step by step, and look at those fields. The
// callbacks come only from those turns, so a check made right after open() sees what happened
// inside the call itself.
class TcpConnectionTest : public ::testing::Test {
protected:
	bool runUntil(const std::function<bool()>& done) { return wardex::test::serveUntil(runner, done); }

	void open(uint16_t port)
	{
		connection.setCallbacks(
			[this](std::string_view data) {
				// Counts calls, not bytes: the empty call that reports the connection adds one and
				// leaves received as it was.
				receives++;
				received += data;
			},
			[this](const std::string& text) { closes.push_back(text); });
		connection.open(htonl(INADDR_LOOPBACK), port);
	}

	// Declared before the connection, which is built on it and so must also be destroyed first.
	zt::ThinRunner runner;
	TcpConnection connection{runner};
	int receives = 0;
	std::string received;
	std::vector<std::string> closes;
};

TEST_F(TcpConnectionTest, ReportsTheConnectionAtALaterTurnNeverInsideOpen)
{
	TcpResponder peer(TcpScript().greet("hello\r\n"));
	open(peer.port());
	EXPECT_EQ(receives, 0) << "open() must not call back while the caller still sets up";
	connection.queueSend("queued before the connection\r\n");
	ASSERT_TRUE(runUntil([&] { return received == "hello\r\n"; })) << received;
	EXPECT_TRUE(connection.connected());
	EXPECT_GE(receives, 2) << "one empty call when connected, then the data";
	ASSERT_TRUE(runUntil([&] { return peer.received() == "queued before the connection\r\n"; }));
	EXPECT_TRUE(closes.empty());
}

TEST_F(TcpConnectionTest, ARefusedConnectionClosesWithTheConnectText)
{
	open(wardex::test::reservedPort());
	EXPECT_TRUE(closes.empty()) << "the failure is reported a turn later";
	ASSERT_TRUE(runUntil([&] { return !closes.empty(); }));
	EXPECT_EQ(closes, std::vector<std::string>{"connect: Connection refused"});
	// A failed attempt must not make the empty call that means connected.
	EXPECT_EQ(receives, 0);
}

TEST_F(TcpConnectionTest, APeerThatClosesGivesConnectionClosedOnce)
{
	TcpResponder peer(TcpScript().greet("bye").closing());
	open(peer.port());
	ASSERT_TRUE(runUntil([&] { return !closes.empty(); }));
	// A few more turns give a second close report the chance to show up; without them the check
	// for exactly one would prove little.
	for (int i = 0; i < 5; i++)
		runner.step(false);
	EXPECT_EQ(closes, std::vector<std::string>{"connection closed"});
	EXPECT_EQ(received, "bye");
}

// The socket reports only changes, so whatever is already there must be read
// at once: a greeting longer than one read, and a close right behind it.
TEST_F(TcpConnectionTest, EverythingThatArrivedTogetherIsRead)
{
	// At kReceiveBytes a read this takes at least four, and the close follows with no pause.
	std::string greeting(3 * TcpConnection::kReceiveBytes + 100, 'g');
	TcpResponder peer(TcpScript().greet(greeting).closing());
	open(peer.port());
	ASSERT_TRUE(runUntil([&] { return !closes.empty(); }));
	EXPECT_EQ(received.size(), greeting.size());
	EXPECT_EQ(closes, std::vector<std::string>{"connection closed"});
}

// More than the socket takes at once leaves as the peer reads it.
TEST_F(TcpConnectionTest, ALongSendLeavesWholeAsThePeerTakesIt)
{
	TcpResponder peer{TcpScript()};
	open(peer.port());
	// 2 MiB, meant to exceed what the socket takes at once, so that part of it has to wait in the
	// queue.
	std::string text(2 << 20, 'x');
	connection.queueSend(text);
	ASSERT_TRUE(runUntil([&] { return peer.received().size() == text.size(); })) << peer.received().size();
	EXPECT_EQ(connection.queuedBytes(), 0u);
	EXPECT_TRUE(closes.empty());
}

// Sends queued while a long one waits for room follow it; once all has
// left, the socket reports no more room, so the next send must go at once.
TEST_F(TcpConnectionTest, SendsAfterALongOneWaitedForRoomLeaveInOrder)
{
	TcpResponder peer{TcpScript()};
	open(peer.port());
	// Waiting here sends the long text on an established connection, so what holds it back is the
	// lack of room and not the handshake.
	ASSERT_TRUE(runUntil([&] { return connection.connected(); }));
	std::string text(2 << 20, 'x');
	connection.queueSend(text);
	connection.queueSend("behind");
	std::string sent = text + "behind";
	ASSERT_TRUE(runUntil([&] { return peer.received().size() == sent.size(); })) << peer.received().size();
	EXPECT_EQ(peer.received(), sent);
	connection.queueSend("after");
	// 5 is the length of "after".
	ASSERT_TRUE(runUntil([&] { return peer.received().size() == sent.size() + 5; })) << peer.received().size();
	EXPECT_EQ(peer.received(), sent + "after");
	EXPECT_TRUE(closes.empty());
}

TEST_F(TcpConnectionTest, WritingToAClosedPeerNeverRaisesSigpipe)
{
	// With the default action a SIGPIPE would end this test program.
	struct sigaction dfl {
	}, old{};
	dfl.sa_handler = SIG_DFL;
	sigaction(SIGPIPE, &dfl, &old);
	TcpResponder peer(TcpScript().closing());
	open(peer.port());
	ASSERT_TRUE(runUntil([&] { return connection.connected() || !closes.empty(); }));
	std::string block(64 * 1024, 'x');
	// The first write to a closed peer can still succeed, as the reset comes back only afterwards;
	// a later one then fails. So it keeps writing, up to 64 blocks or 4 MiB, until the close is
	// reported.
	for (int i = 0; i < 64 && closes.empty(); i++) {
		connection.queueSend(block);
		runner.step(false);
	}
	ASSERT_TRUE(runUntil([&] { return !closes.empty(); }));
	sigaction(SIGPIPE, &old, nullptr);
	ASSERT_EQ(closes.size(), 1u);
	// Timing decides whether a read or a write notices the closed peer first, so each of these
	// texts is right, but only one may be reported.
	EXPECT_TRUE(closes[0] == "send: Broken pipe" || closes[0] == "send: Connection reset by peer" ||
		closes[0] == "recv: Connection reset by peer" || closes[0] == "connection closed")
		<< closes[0];
}

TEST_F(TcpConnectionTest, CloseStopsEveryCallback)
{
	TcpResponder peer(TcpScript().greet("hello"));
	open(peer.port());
	// Closes before any turn of the runner, so the connection report and the greeting are both
	// still to come; the turns below would deliver them if a callback were left.
	connection.close();
	for (int i = 0; i < 20; i++)
		runner.step(false);
	EXPECT_EQ(receives, 0);
	EXPECT_TRUE(closes.empty());
}

}  // namespace
