// The host's web watcher: served on the looper thread for servlets of this
// process, and never for anything that comes from the bus.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/webhost/host_looper.h"
#include "platform/webhost/web_watcher.h"
#include "tests/support/waiting.h"

namespace {

struct Calls {
	std::atomic<int> count{0};
	std::atomic<unsigned> delay{0};
	std::atomic<bool> onLooper{false};
};

void record(void* object, unsigned delay)
{
	auto* calls = static_cast<Calls*>(object);
	calls->delay = delay;
	calls->onLooper = onHostLooperThread();
	calls->count++;
}

// Exchanges msg from a thread of its own, as a servlet's worker would, while
// this thread serves the looper.
zt::message exchangeFromWorker(HostLooper& looper, const zt::message& msg)
{
	auto reply = std::async(std::launch::async, [&] { return zt::threadExchangeMessage(&looper, msg, true, 5000); });
	EXPECT_TRUE(wardex::test::serveUntil(looper,
		[&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
	return reply.get();
}

TEST(WebWatcher, CallsTheFunctionOnTheLooperThread)
{
	HostLooper looper;
	Calls calls;
	zt::message reply = exchangeFromWorker(looper, webWatcherMessage(record, &calls, 20));
	EXPECT_EQ(zt::getError(reply), 0u) << reply.dump2();
	EXPECT_EQ(calls.count, 1);
	EXPECT_EQ(calls.delay, 20u);
	EXPECT_TRUE(calls.onLooper);
}

TEST(WebWatcher, RefusesOtherCommandsAndPaths)
{
	HostLooper looper;
	Calls calls;
	zt::message otherCommand = webWatcherMessage(record, &calls, 1);
	otherCommand.insert(zt::SYS_COMMAND, uint32_t(1));
	zt::message otherHandler = webWatcherMessage(record, &calls, 1);
	otherHandler.insert_vector(zt::SYS_TO, std::vector<uint32_t>{70, 3});
	zt::message noFunction = webWatcherMessage(record, &calls, 1);
	noFunction.remove(kWatchFunction);
	for (const zt::message& msg : {otherCommand, otherHandler, noFunction})
		EXPECT_NE(zt::getError(exchangeFromWorker(looper, msg)), 0u) << msg.dump2();
	EXPECT_EQ(calls.count, 0);
}

TEST(WebWatcher, IsNotReachableFromTheBus)
{
	HostLooper looper;
	Calls calls;
	// As the broker would deliver it from another process: stamped, and
	// addressed to the watcher below this process.
	zt::message forged = webWatcherMessage(record, &calls, 1);
	forged.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{0x10005});
	forged.insert(zt::SYS_PERMISSIONS, zt::PERM_ALL);
	forged.insert(zt::SYS_USER, std::string("root"));
	looper.dispatch(forged);
	for (int i = 0; i < 10; i++)
		looper.step(false);
	EXPECT_EQ(calls.count, 0);
}

}  // namespace
