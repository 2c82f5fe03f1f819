// The shared UDP socket on its runner: the read budget and the read gate
// leave what waits for later turns, a callback may destroy the socket in the
// middle of a turn, the traffic hooks see what went both ways, and a failure
// is logged in the text its program asked for.
#include "platform/kitbag/udp_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/courier/lstream.h"

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

class UdpSocketTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(socket->open());
		socket->setReceiveCallback([this](const zt::Datagram& d) { received.emplace_back(d.data); });
	}
	// One datagram from another socket to the one under test.
	void sendToSocket(const std::string& text)
	{
		zt::UdpSocket from(nullptr);
		ASSERT_TRUE(from.open());
		ASSERT_TRUE(from.sendTo(text, kLoopback, socket->localPort()));
	}

	zt::ThinRunner runner;
	std::unique_ptr<zt::UdpSocket> socket = std::make_unique<zt::UdpSocket>(&runner);
	std::vector<std::string> received;
};

TEST_F(UdpSocketTest, ATurnReadsAtMostItsBudgetAndTheRestWaits)
{
	socket->setReadsPerTurn(2);
	for (const char* text : {"one", "two", "three"})
		sendToSocket(text);
	runner.step(false);
	EXPECT_EQ(received, (std::vector<std::string>{"one", "two"}));
	runner.step(false);
	EXPECT_EQ(received, (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(UdpSocketTest, AClosedGateLeavesTheDatagramsInTheSocket)
{
	bool open = false;
	socket->setReadGate([&open] { return open; });
	sendToSocket("held");
	runner.step(false);
	EXPECT_TRUE(received.empty());
	open = true;
	runner.step(false);
	EXPECT_EQ(received, (std::vector<std::string>{"held"}));
}

TEST_F(UdpSocketTest, ACallbackMayDestroyTheSocketInTheMiddleOfATurn)
{
	socket->setReadsPerTurn(8);
	socket->setReceiveCallback([this](const zt::Datagram& d) {
		received.emplace_back(d.data);
		socket.reset();
	});
	sendToSocket("first");
	sendToSocket("second");
	runner.step(false);
	EXPECT_EQ(received, (std::vector<std::string>{"first"}));
	EXPECT_EQ(socket, nullptr);
}

TEST_F(UdpSocketTest, TheTrafficHooksSeeEveryDatagramSentInFullOrReceived)
{
	// The counts are the test's own: a hook reaches whatever its owner holds.
	size_t sentBytes = 0, receivedBytes = 0;
	socket->setTrafficHooks([&](size_t bytes) { sentBytes += bytes; }, [&](size_t bytes) { receivedBytes += bytes; });
	sendToSocket("twelve bytes");
	runner.step(false);
	EXPECT_EQ(receivedBytes, 12u);
	ASSERT_TRUE(socket->sendTo("four", kLoopback, socket->localPort()));
	EXPECT_EQ(sentBytes, 4u);
	std::string error;
	EXPECT_FALSE(socket->sendTo(std::string(70000, 'x'), kLoopback, socket->localPort(), &error));
	EXPECT_EQ(sentBytes, 4u) << "a datagram not sent counts nothing";
	EXPECT_FALSE(error.empty());
}

TEST(UdpSocketErrors, AFailedBindIsLoggedInTheTextItsProgramAskedFor)
{
	int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in any{};
	any.sin_family = AF_INET;
	ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
	socklen_t length = sizeof any;
	ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&any), &length), 0);
	const uint16_t taken = ntohs(any.sin_port);
	struct Case {
		zt::UdpSocket::ErrorText style;
		std::string logged;
	};
	for (const Case& c : {Case{zt::UdpSocket::ErrorText::Number, "UDP: bind: " + std::to_string(EADDRINUSE)},
			 Case{zt::UdpSocket::ErrorText::Reason, "UDP: bind: Address already in use"}}) {
		zt::LogCapture capture;
		zt::UdpSocket socket(nullptr, c.style);
		ASSERT_TRUE(socket.create());
		EXPECT_FALSE(socket.bind(taken, false));
		EXPECT_FALSE(socket.isOpen());
		EXPECT_TRUE(capture.contains(c.logged)) << capture.text();
	}
	::close(holder);
}

TEST(UdpSocketErrors, AClosedPortsRefusalIsADebugLineNamingThePeer)
{
	// A port that was bound and let go: nothing listens there now.
	zt::UdpSocket gone(nullptr);
	ASSERT_TRUE(gone.open());
	const uint16_t closed = gone.localPort();
	gone.close();

	zt::LogCapture capture;
	zt::ThinRunner runner;
	zt::UdpSocket socket(&runner);
	bool received = false;
	socket.setReceiveCallback([&](const zt::Datagram&) { received = true; });
	ASSERT_TRUE(socket.openTo(kLoopback, closed));
	ASSERT_TRUE(socket.send("ping"));
	const std::string line = "UDP: recv from 127.0.0.1:" + std::to_string(closed) + ": Connection refused";
	for (int turns = 0; turns < 10000 && !capture.contains(line); turns++) {
		runner.step(false);
		::usleep(1000);
	}
	EXPECT_FALSE(received) << "a refusal is no answer";
	EXPECT_EQ(capture.lines(zt::LogLevel::Debug), std::vector<std::string>{line}) << capture.text();
	EXPECT_TRUE(capture.lines(zt::LogLevel::Warning).empty()) << capture.text();
}

}  // namespace
