// Faults of the bus never take the suite away. A user without rights who
// floods a service with requests as fast as the socket takes them is held
// back at the broker, and the service goes on answering root, the same
// process on the same connection; and when the broker itself dies and starts
// again, wardex, probeagent and talmord connect to the new one by
// themselves, and wardex's log says it lost the bus.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/courier/frame.h"
#include "platform/courier/handler.h"
#include "tests/platform/courierd/other_user.h"
#include "tests/server/integration/wardex_fixture.h"

namespace {

using wardex::test::BusPeer;
using wardex::test::eventually;
using wardex::test::Process;
using wardex::test::runZtc;
using Clock = std::chrono::steady_clock;

// What a program logs when its broker connection ends, and when it is back.
constexpr const char* kBusLost = "bus: connection of 103 to courierd ended";
constexpr const char* kBusBack = "bus: connection of 103 to courierd made again";

enum class Reading { None, Slowly, AsFastAsItCan };

const char* readingText(Reading r)
{
	switch (r) {
	case Reading::None:
		return "reads nothing";
	case Reading::Slowly:
		return "reads slowly";
	case Reading::AsFastAsItCan:
		return "reads as fast as it can";
	}
	return "";
}

// One connection writing a request (a read, which it has no bits for) to a
// path again and again, as fast as the socket takes it, on a thread of its
// own until it is stopped or the broker closes the connection.
class Flood {
public:
	Flood(std::unique_ptr<BusPeer> peer, const zt::Path& to, Reading reading)
		: peer_(std::move(peer)), reading_(reading)
	{
		zt::message request;
		request.insert_vector(zt::SYS_TO, to);
		request.insert(zt::SYS_COMMAND, zt::CMD_GET);
		request.insert(zt::SYS_WANTS_REPLY, true);
		request.insert(zt::SYS_REQID, 1u);
		std::string frame;
		zt::appendFrame(frame, request);
		while (batch_.size() < (64u << 10))
			batch_ += frame;
		thread_ = std::thread([this] { run(); });
	}
	~Flood() { stop(); }

	void stop()
	{
		stop_ = true;
		if (thread_.joinable())
			thread_.join();
	}
	bool sentAny() const { return sentAny_; }

private:
	void run()
	{
		int fd = peer_->fd();
		size_t at = 0;  // where in the batch the next write starts: frames stay whole
		char sink[4096];
		auto lastRead = Clock::now();
		while (!stop_) {
			pollfd p{fd, short(POLLOUT | (reading_ == Reading::AsFastAsItCan ? POLLIN : 0)), 0};
			if (::poll(&p, 1, 20) < 0)
				continue;
			if (p.revents & (POLLHUP | POLLERR))
				return;
			if (reading_ == Reading::AsFastAsItCan && (p.revents & POLLIN))
				while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
				}
			if (reading_ == Reading::Slowly && Clock::now() - lastRead >= std::chrono::milliseconds(20)) {
				(void)::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
				lastRead = Clock::now();
			}
			if (!(p.revents & POLLOUT))
				continue;
			ssize_t n = ::send(fd, batch_.data() + at, batch_.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
			if (n < 0 && errno != EAGAIN && errno != EINTR)
				return;
			if (n > 0) {
				sentAny_ = true;
				at = (at + size_t(n)) % batch_.size();
			}
		}
	}

	std::unique_ptr<BusPeer> peer_;
	Reading reading_;
	std::string batch_;
	std::atomic<bool> stop_{false};
	// A flag, not a byte count: the device's 32-bit word has no lock-free 64-bit atomic.
	std::atomic<bool> sentAny_{false};
	std::thread thread_;
};

class BusFaultsTest : public wardex::test::RunningWardexFixture {
protected:
	void SetUp() override
	{
		RunningWardexFixture::SetUp();
		if (HasFatalFailure())
			return;
		probeagent = startProgram(PROBEAGENT_BIN, {}, 104);
		ASSERT_TRUE(probeagent);
	}
	Process* startTalmord() override { return talmord = RunningWardexFixture::startTalmord(); }

	// Root's keep-alive to path, through ztc; its exit status (0: answered).
	int rootAsks(const std::string& path)
	{
		return runZtc({"call", path, "--cmd", "0xfe0000", "--timeout", "30"}).status;
	}

	Process* probeagent = nullptr;
	Process* talmord = nullptr;
};

TEST_F(BusFaultsTest, AFloodFromAUserWithoutRightsNeverTakesAServiceOffTheBus)
{
	struct Case {
		const char* path;
		zt::Path to;
		uint32_t served;  // the number of the flooded connection
		Reading reading;
	};
	const Case cases[] = {
		{"103,15", {103, 15}, 103, Reading::AsFastAsItCan},
		{"104", {104}, 104, Reading::None},
		{"22", {22}, 22, Reading::Slowly},
		{"24,2", {24, 2}, 24, Reading::AsFastAsItCan},
	};
	const std::vector<Process*> programs = {wardex, probeagent, talmord};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.path) + ", the flooder " + readingText(c.reading));
		auto peer = courierd::testing::connectAsNobody(socketPath());
		ASSERT_TRUE(peer);
		auto greeting = peer->hello();
		ASSERT_TRUE(greeting && !greeting->has(zt::SYS_ERROR)) << peer->error();
		ASSERT_EQ(greeting->get<uint32_t>(zt::SYS_PERMISSIONS), 0u);
		{
			Flood flood(std::move(peer), c.to, c.reading);
			// Root asks while the flood goes on, for some seconds and at least twice.
			auto until = Clock::now() + std::chrono::seconds(4);
			int asked = 0;
			while (asked < 2 || Clock::now() < until) {
				EXPECT_EQ(rootAsks(c.path), 0) << "asked " << asked << " times";
				asked++;
			}
			EXPECT_TRUE(flood.sentAny());
		}
		EXPECT_EQ(rootAsks(c.path), 0) << "after the flood";
		// The same processes, never off the bus.
		for (Process* p : programs) {
			EXPECT_TRUE(p->running()) << p->takeReport();
			EXPECT_EQ(p->log().find("to courierd ended"), std::string::npos) << p->takeReport();
		}
		EXPECT_EQ(broker().log().find("connection " + std::to_string(c.served) + " (user root) disconnected"),
			std::string::npos)
			<< broker().takeReport();
	}
}

TEST_F(BusFaultsTest, ProgramsComeBackWhenTheBrokerDiesAndStartsAgain)
{
	auto before = servedNumbers();
	ASSERT_TRUE(before);
	std::sort(before->begin(), before->end());

	restartBroker();
	ASSERT_FALSE(HasFatalFailure());

	std::optional<std::vector<uint32_t>> after;
	EXPECT_TRUE(eventually(
		[&] {
			after = servedNumbers();
			if (after)
				std::sort(after->begin(), after->end());
			return after == before;
		},
		std::chrono::seconds(30), std::chrono::milliseconds(50)))
		<< "served before: " << zt::pathText(*before) << ", after: " << (after ? zt::pathText(*after) : "-");
	for (const char* path : {"103,100", "103,15", "104", "22", "24,2"})
		EXPECT_EQ(rootAsks(path), 0) << path;
	for (Process* p : {wardex, probeagent, talmord})
		EXPECT_TRUE(p->running()) << p->takeReport();
	EXPECT_NE(wardex->log().find(kBusLost), std::string::npos) << wardex->takeReport();
	EXPECT_NE(wardex->log().find(kBusBack), std::string::npos) << wardex->takeReport();
}

}  // namespace
