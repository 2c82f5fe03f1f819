// The courierd program's memory under a local user's attack: many
// connections that each send the first part of a large frame and stop
// there. What the broker keeps for them stays near its byte budget, and goes
// back to the system once they left. A large frame that passes through is
// held about once.
#include <fstream>
#include <iostream>
#include <sstream>

#include <gmock/gmock.h>

#include "tests/platform/courierd/broker_harness.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/waiting.h"

namespace wardex::test {
namespace {

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); 0 when unreadable.
uint64_t statusKiB(pid_t pid, const std::string& field)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	for (std::string line; std::getline(status, line);) {
		if (line.rfind(field + ":", 0) != 0)
			continue;
		std::istringstream value(line.substr(field.size() + 1));
		uint64_t kib = 0;
		value >> kib;
		return kib;
	}
	return 0;
}

class CourierdMemory : public BusFixture {};

TEST_F(CourierdMemory, HalfSentFramesCostAboutTheBudgetAndAreGivenBackWhenTheirSendersLeave)
{
	constexpr uint64_t kBudgetMiB = 16;
	constexpr int kSenders = 96;
	// Just over half of a 1 MiB frame: what a buffer that doubles as it grows
	// holds at its worst against what it takes.
	constexpr uint32_t kFrame = 1u << 20;
	constexpr size_t kSent = (520u << 10);
	std::string path = root()("/run/memory.sock");
	Process broker(COURIERD_BIN, {"--socket", path, "--max-buffered", std::to_string(kBudgetMiB)});
	ASSERT_TRUE(eventually([&] { return BusPeer::connect(path) != nullptr; })) << broker.log();

	std::vector<std::unique_ptr<BusPeer>> senders;
	for (int i = 0; i < kSenders; i++) {
		auto peer = BusPeer::connect(path);
		ASSERT_TRUE(peer);
		auto answer = peer->hello();
		ASSERT_TRUE(answer && !answer->has(zt::SYS_ERROR)) << peer->error();
		senders.push_back(std::move(peer));
	}
	uint64_t before = statusKiB(broker.pid(), "VmRSS");
	ASSERT_GT(before, 0u);

	std::string part = courierd::testing::lengthPrefix(kFrame) + std::string(kSent, 'x');
	for (auto& sender : senders)
		(void)sender->sendBytes(part);  // the broker may drop a sender before all of it went
	// Every part was taken: the broker still answers, after all of them.
	auto probe = BusPeer::connect(path);
	ASSERT_TRUE(probe && probe->hello());
	ASSERT_TRUE(probe->call({zt::BUS_BROKER}, zt::CMD_KEEPALIVE));
	uint64_t peak = statusKiB(broker.pid(), "VmHWM");

	senders.clear();
	uint64_t after = 0;
	bool returned = eventually([&] {
		after = statusKiB(broker.pid(), "VmRSS");
		return after <= before + (4u << 10);
	});
	std::cout << "courierd resident KiB: before " << before << ", peak " << peak << ", after the senders left " << after
			  << " (budget " << (kBudgetMiB << 10) << ")\n";
	RecordProperty("rss_before_kib", std::to_string(before));
	RecordProperty("rss_peak_kib", std::to_string(peak));
	RecordProperty("rss_after_kib", std::to_string(after));

	EXPECT_LE(peak - before, (kBudgetMiB << 10) * 5 / 4 + (2u << 10)) << "held far above the budget";
	EXPECT_TRUE(returned) << "kept " << after - before << " KiB after every sender left";
	EXPECT_THAT(broker.log(), ::testing::HasSubstr("holds more than " + std::to_string(kBudgetMiB << 20)));
}

TEST_F(CourierdMemory, ALargeFrameIsHeldAboutOnceWhileItPasses)
{
	std::string path = root()("/run/memory.sock");
	Process broker(COURIERD_BIN, {"--socket", path});
	ASSERT_TRUE(eventually([&] { return BusPeer::connect(path) != nullptr; })) << broker.log();
	auto server = BusPeer::connect(path);
	auto client = BusPeer::connect(path);
	ASSERT_TRUE(server && client);
	ASSERT_TRUE(server->hello({140}) && client->hello());

	// A request of the largest size a frame may have, after a small one that
	// settles the broker's own start-up memory.
	zt::message request;
	request.insert_vector(zt::SYS_TO, BusPeer::Path{140});
	request.insert(zt::SYS_COMMAND, zt::CMD_NOTIFY);
	ASSERT_TRUE(client->send(request));
	ASSERT_TRUE(server->receive()) << server->error();
	uint64_t before = statusKiB(broker.pid(), "VmHWM");
	request.insert(zt::OBJ_NAME, zt::Raw{std::string(zt::BUS_MAX_FRAME - 4096, 'x')});
	const uint64_t frameKiB = request.flatSize() >> 10;
	constexpr std::chrono::seconds kGenerous{60};
	ASSERT_TRUE(client->send(request, kGenerous)) << client->error();
	auto got = server->receive(kGenerous);
	ASSERT_TRUE(got) << server->error();
	EXPECT_EQ(got->get<zt::Raw>(zt::OBJ_NAME).bytes.size(), zt::BUS_MAX_FRAME - 4096);
	uint64_t peak = statusKiB(broker.pid(), "VmHWM");
	std::cout << "courierd peak KiB: before " << before << ", after a frame of " << frameKiB << " KiB passed " << peak
			  << "\n";
	RecordProperty("frame_kib", std::to_string(frameKiB));
	RecordProperty("peak_rise_kib", std::to_string(peak - before));

	// Once, and a little for the rest of the broker's work.
	EXPECT_LE(peak - before, frameKiB + (3u << 10)) << "the frame was held more than once on its way";
}

}  // namespace
}  // namespace wardex::test
