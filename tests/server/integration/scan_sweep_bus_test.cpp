// The discovery sweep over the bus: the server's request channel sends the
// fast sweep's echoes to talmord's ping service, which answers each one, and
// the sweep ends after its three passes.
#include <gtest/gtest.h>

#include <map>

#include "common/msgmap/map_services.h"
#include "platform/courier/looper.h"
#include "server/link/request_channel.h"
#include "server/link/srv_connection.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/monitor_hooks.h"
#include "server/monitor/scan_sweep.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"

namespace {

// The hooks of a server whose only part is its request channel.
class ChannelHooks : public MonitorHooks {
public:
	explicit ChannelHooks(RequestChannel& channel) : channel_(channel) {}
	ref<RefObject> sendRequest(zt::message msg, ReplyCallback callback, uint32_t timeoutMs) override
	{
		return channel_.sendRequest(std::move(msg), std::move(callback), timeoutMs);
	}
	void serviceDown(uint32_t, uint32_t, uint32_t, uint32_t) override {}
	void serviceUp(uint32_t, uint32_t) override {}
	StatusNotifier* notifier() override { return nullptr; }
	FunctionProbeEvaluator* functions() override { return nullptr; }

private:
	RequestChannel& channel_;
};

class ScanSweepBusTest : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		// The ping service itself: talmord serves its numbers one after another.
		ASSERT_TRUE(startProgram(TALMORD_BIN, {}, probebus::kPingService));
		looper = std::make_unique<zt::Looper>();
		std::string error;
		ASSERT_TRUE(looper->connect({103}, &error)) << error;
		channel = new RequestChannel(new SrvConnection(*looper));
		hooks = std::make_unique<ChannelHooks>(*channel);
		services.monitor = hooks.get();
	}
	void TearDown() override
	{
		services.monitor = nullptr;
		hooks.reset();
		channel = nullptr;
		looper.reset();
		BusFixture::TearDown();
	}

	std::unique_ptr<zt::Looper> looper;
	ref<RequestChannel> channel;
	std::unique_ptr<ChannelHooks> hooks;
	MapServices services;  // the hooks, handed to the sweep
};

TEST_F(ScanSweepBusTest, FastSweepOfFourAddressesIsAnsweredThreeTimesEachThenEnds)
{
	std::map<uint32_t, int> answered;  // host-order address: echoes talmord answered
	std::vector<std::string> failures;
	bool ended = false;
	ScanSweep::Handlers handlers;
	handlers.echo = [&](uint32_t address, const zt::message& reply) {
		answered[address]++;
		if (zt::isError(reply) || !reply.get<std::string>(probebus::kPingFailure).empty())
			failures.push_back(std::to_string(address & 0xff) + ": " + zt::getErrorText(reply) +
				reply.get<std::string>(probebus::kPingFailure));
	};
	handlers.ended = [&] { ended = true; };
	constexpr uint32_t kFirst = 0x7f000001;  // 127.0.0.1
	ScanSweep sweep({kFirst, kFirst + 3}, ScanSweep::Mode::Fast, 0, nullptr, {}, std::move(handlers), &services);
	sweep.start();
	ASSERT_TRUE(wardex::test::serveUntil(*looper, [&] { return ended; }));
	EXPECT_EQ(answered, (std::map<uint32_t, int>{{kFirst, 3}, {kFirst + 1, 3}, {kFirst + 2, 3}, {kFirst + 3, 3}}));
	EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
	EXPECT_EQ(sweep.pending(), 0u);
}

}  // namespace
