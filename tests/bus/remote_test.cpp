// Reading other processes' handlers from inside a process: synchronous
// exchanges, paged full reads, map mirrors and watched objects, against a
// real broker and the small handler process.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/courier/full_reget.h"
#include "platform/courier/looper.h"
#include "platform/courier/map_mirror.h"
#include "platform/courier/remote_object.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"

namespace {

using zt::message;

constexpr uint32_t FIELD_NAME = 0x100001;
// The first element picks the process by the number SetUp starts it with, the second the handler
// where that process puts its map.
const zt::Path kThings{200, 1};

class RemoteTest : public wardex::test::BusFixture {
protected:
	std::unique_ptr<zt::Looper> looper;

	// The looper connects with an empty list of numbers, so this process serves none of its own
	// and reaches the map as a plain client.
	void SetUp() override
	{
		BusFixture::SetUp();
		ASSERT_NE(startProgram(TEST_HANDLER_BIN, {"200"}, 200), nullptr);
		looper = std::make_unique<zt::Looper>();
		std::string error;
		ASSERT_TRUE(looper->connect({}, &error)) << error;
	}

	// The body is taken by value, so the address and command go into a copy and the caller's
	// message stays as it was. The call blocks for at most 5000 ms.
	message call(const zt::Path& path, uint32_t command, message body = {})
	{
		body.insert_vector(zt::SYS_TO, path);
		body.insert(zt::SYS_COMMAND, command);
		return looper->exchange(body, 5000);
	}

	// A refused add is recorded as a test failure but does not stop the caller, which then goes on
	// with whatever id the reply yields.
	uint32_t add(const std::string& name)
	{
		message m;
		m.insert(FIELD_NAME, name);
		message reply = call(kThings, zt::CMD_ADDOBJ, m);
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		return reply.get<uint32_t>(zt::OBJ_ID);
	}

	// Callbacks, notifications and mirror updates run only while this looper is served, so tests
	// wait through here instead of sleeping.
	bool serveUntil(const std::function<bool()>& condition) { return wardex::test::serveUntil(*looper, condition); }
};

TEST_F(RemoteTest, FullRegetFollowsEveryPage)
{
	for (int i = 0; i < 1200; i++)  // more than one page of 1000
		add("thing-" + std::to_string(i));
	// The callback writes to these locals by reference. They are declared before the reader, so
	// they outlive it.
	bool done = false, ok = false;
	std::vector<message> items;
	zt::FullReget reget(looper.get(), kThings, zt::CMD_GETALL, 5000,
		[&](bool success, std::vector<message> got, const message&) {
			done = true;
			ok = success;
			items = std::move(got);
		});
	reget.start();
	ASSERT_TRUE(serveUntil([&] { return done; }));
	EXPECT_TRUE(ok);
	// The 1200 things fill one page of 1000 and leave 200 for a second, so the count with the
	// first and last names shows that both pages came, in the order of the adds.
	ASSERT_EQ(items.size(), 1200u);
	EXPECT_EQ(items.front().get<std::string>(FIELD_NAME), "thing-0");
	EXPECT_EQ(items.back().get<std::string>(FIELD_NAME), "thing-1199");
}

TEST_F(RemoteTest, FullRegetOfAPathNobodyServesFails)
{
	// ok starts as the opposite of the expected result, so the last check passes only if the
	// callback itself reported failure.
	bool done = false, ok = true;
	zt::FullReget reget(looper.get(), {777, 1}, zt::CMD_GETALL, 5000,
		[&](bool success, std::vector<message>, const message&) {
			done = true;
			ok = success;
		});
	reget.start();
	ASSERT_TRUE(serveUntil([&] { return done; }));
	EXPECT_FALSE(ok);
}

// Keeps what the hooks report. They run on the thread that serves the looper, which is the test's
// own, so no lock is needed.
class RecordingMirror : public zt::AMapMirror {
public:
	using AMapMirror::AMapMirror;
	int readyCount = 0;
	std::vector<uint32_t> removed;

protected:
	void mirrorReady() override { readyCount++; }
	void entryRemoved(uint32_t id, const message&) override { removed.push_back(id); }
};

TEST_F(RemoteTest, MirrorFollowsAddsChangesAndRemovals)
{
	// This thing exists before the mirror starts and can reach it by the initial read, while the
	// later changes have to come as notifications.
	uint32_t first = add("a");
	RecordingMirror mirror(kThings, 200);
	looper->addHandler(101, &mirror);
	mirror.start();
	ASSERT_TRUE(serveUntil([&] { return mirror.isReady(); }));
	ASSERT_NE(mirror.entry(first), nullptr);

	// The three changes are synchronous exchanges, so the mirror handles none of their
	// notifications until the looper is served below. By then "b" has already come and gone on the
	// other side.
	uint32_t second = add("b");
	message rename;
	rename.insert(zt::OBJ_ID, first);
	rename.insert(FIELD_NAME, std::string("renamed"));
	call(kThings, zt::CMD_SETOBJ, rename);
	message gone;
	gone.insert(zt::OBJ_ID, second);
	call(kThings, zt::CMD_REMOVEOBJ, gone);

	// The entry is looked up again and tested for null on each check, so no pointer is held across
	// steps of the looper.
	ASSERT_TRUE(serveUntil([&] {
		const message* e = mirror.entry(first);
		return e && e->get<std::string>(FIELD_NAME) == "renamed" && !mirror.removed.empty();
	}));
	EXPECT_EQ(mirror.removed, std::vector<uint32_t>{second});
	EXPECT_EQ(mirror.entries().size(), 1u);

	// The mirror answers reads itself, paged like any map.
	message page = mirror.cmdGetAll({}, zt::BADID, 0);
	EXPECT_EQ(page.get<std::vector<message>>(zt::OBJ_ITEMS).size(), 1u);
	// The mirror is a local and is destroyed before the fixture's looper, so it is taken out
	// first.
	looper->removeHandler(101);
}

TEST_F(RemoteTest, MirrorOfAnAbsentMapComesUpWhenTheMapDoes)
{
	RecordingMirror mirror({201, 1}, 100);
	looper->addHandler(101, &mirror);
	mirror.start();
	// A fixed number of steps, because there is no event to wait for: nobody serves 201 yet and
	// the mirror has to stay unready.
	for (int i = 0; i < 20; i++)
		looper->step(false);
	EXPECT_FALSE(mirror.isReady());
	// The mirror is not started a second time; it must notice by itself that 201 is now served.
	ASSERT_NE(startProgram(TEST_HANDLER_BIN, {"201"}, 201), nullptr);
	EXPECT_TRUE(serveUntil([&] { return mirror.isReady(); }));
	looper->removeHandler(101);
}

TEST_F(RemoteTest, WatchedObjectCallsBackOnEachChange)
{
	uint32_t id = add("watched");
	message get;
	get.insert_vector(zt::SYS_TO, kThings);
	get.insert(zt::SYS_COMMAND, zt::CMD_GETOBJ);
	get.insert(zt::OBJ_ID, id);
	std::vector<std::string> seen;
	zt::RemoteObject watcher(get, zt::RemoteObject::MODE_WATCH,
		[&](const message& value) { seen.push_back(value.get<std::string>(FIELD_NAME)); });
	// The first value must arrive before the rename is sent. Otherwise the initial read could
	// already return "moved", and "watched" would never be seen.
	ASSERT_TRUE(serveUntil([&] { return seen.size() == 1; }));

	message rename;
	rename.insert(zt::OBJ_ID, id);
	rename.insert(FIELD_NAME, std::string("moved"));
	call(kThings, zt::CMD_SETOBJ, rename);
	ASSERT_TRUE(serveUntil([&] { return seen.size() == 2; }));
	EXPECT_EQ(seen, (std::vector<std::string>{"watched", "moved"}));
}

TEST_F(RemoteTest, ExchangeServesNothingElseAndKeepsOrderAfterwards)
{
	// A subscription makes the handler notify us of the add that follows; the
	// add's synchronous reply must come back while the notification waits.
	struct Notes : zt::Handler {
		std::vector<uint32_t> order;
		void handleNotify(const message& n) override
		{
			// The map sends one item in each notification, so the first holds the id; at() throws
			// if the list is empty.
			order.push_back(n.get<std::vector<message>>(zt::OBJ_ITEMS).at(0).get<uint32_t>(zt::OBJ_ID));
		}
	} notes;
	looper->addHandler(5, &notes);
	message subscribe;
	subscribe.insert_vector(zt::SYS_TO, kThings);
	subscribe.insert(zt::SYS_COMMAND, zt::CMD_SUBSCRIBE);
	// The subscription goes out through the handler rather than the looper, since the
	// notifications are meant for handler 5.
	ASSERT_FALSE(zt::isError(notes.exchangeMessage(subscribe, 5000)));

	uint32_t a = add("a");
	uint32_t b = add("b");
	// The map issues its notification before it returns the reply to an add, so waiting for two
	// replies gave both notifications the chance to run too early.
	EXPECT_TRUE(notes.order.empty()) << "nothing else runs inside an exchange";
	ASSERT_TRUE(serveUntil([&] { return notes.order.size() == 2; }));
	EXPECT_EQ(notes.order, (std::vector<uint32_t>{a, b}));
	looper->removeHandler(5);
}

TEST_F(RemoteTest, ThreadExchangeRunsTheSendOnTheLoopersThread)
{
	message count;
	count.insert_vector(zt::SYS_TO, kThings);
	count.insert(zt::SYS_COMMAND, zt::CMD_COUNT);
	add("one");
	message reply;
	std::atomic<bool> finished = false;
	std::thread worker([&] {
		reply = zt::threadExchangeMessage(looper.get(), count, true, 5000);
		finished = true;
	});
	// Serving has to come before the join: the worker waits for a send that runs on this thread,
	// and joining first would block both. The join then makes reply readable here without a lock.
	serveUntil([&] { return finished.load(); });
	worker.join();
	EXPECT_EQ(reply.get<uint32_t>(zt::OBJ_COUNT), 1u);
}

}  // namespace
