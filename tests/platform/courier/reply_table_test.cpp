// The reply table on a manual clock: a reply is taken once and only from the
// peer asked, forged and late replies change nothing, a time-out ends or
// keeps its request as the scheme says, a requester that goes takes its
// requests along, and ids wrap past the ones still awaited.
#include "platform/courier/reply_table.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"

namespace {

using zt::message;
using zt::ReplyTable;

// The id of a connection, not a full path. reply() sends from {kPeer, 1} while requests name just
// kPeer, so only the first element of the source is compared.
constexpr uint32_t kPeer = 20;
constexpr uint32_t kStranger = 0x10007;
const zt::Path kAsker = {5};

// A reply as the broker forwards it from connection from.
message reply(uint32_t id, uint32_t from = kPeer, const zt::Path& to = kAsker)
{
	message m;
	m.insert(zt::SYS_IS_REPLY, true);
	m.insert(zt::SYS_REQID, id);
	m.insert(zt::SYS_COMMAND, zt::CMD_GET);
	m.insert_vector(zt::SYS_TO, to);
	m.insert_vector(zt::SYS_SOURCE, zt::Path{from, 1});
	// The presence of this field marks the reply as coming from a peer, which makes the table
	// check its sender and address. The value 0 shows that the bits themselves do not matter for
	// this.
	m.insert(zt::SYS_PERMISSIONS, 0u);
	return m;
}

class ReplyTableTest : public ::testing::Test {
protected:
	// The runner in force before is remembered and put back by the destructor's body, which runs
	// before the members are destroyed. The current runner therefore never points at a runner that
	// is gone.
	ReplyTableTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~ReplyTableTest() override { zt::setRunner(previous_); }

	// Awaits the next id's reply from kPeer for requester, every answer kept in got.
	uint32_t ask(ReplyTable& table, const void* requester, std::optional<uint32_t> timeoutMs = {})
	{
		// nextId only hands out a number; the request exists in the table from await on. An id
		// that was issued but never awaited may be issued again after a wrap.
		uint32_t id = table.nextId();
		table.await(
			id, {requester, kPeer, kAsker, zt::CMD_GET}, [this](const message& m) { got.push_back(m); }, timeoutMs);
		return id;
	}

	zt::ManualClock clock;
	zt::ThinRunner runner;
	// A scheme holds the last id before the wrap, whether a time-out ends the request, and the
	// text of the time-out error. This table drops a request when it times out; the one below
	// keeps it, so a late reply is still delivered.
	ReplyTable ending{{0xffffffff, true, "time-out"}};
	ReplyTable waiting{{0xfffffffe, false, ""}};
	int requester = 0, other = 0;  // their addresses tell requesters apart
	std::vector<message> got;

private:
	zt::ThinRunner* previous_;
};

TEST_F(ReplyTableTest, AReplyIsTakenOnceByTheRequestItAnswers)
{
	uint32_t first = ask(ending, &requester);
	uint32_t second = ask(ending, &requester);
	EXPECT_EQ(first, 1u);
	EXPECT_EQ(second, 2u);
	// The second request is answered first, so the match has to be by id and not by the order of
	// asking.
	EXPECT_TRUE(ending.take(reply(second)));
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].get<uint32_t>(zt::SYS_REQID), second);
	EXPECT_FALSE(ending.take(reply(second))) << "a duplicate finds nobody waiting";
	EXPECT_EQ(got.size(), 1u);
	EXPECT_TRUE(ending.awaits(first, &requester));
	EXPECT_EQ(ending.size(), 1u);
}

TEST_F(ReplyTableTest, ForgedAndStrayRepliesChangeNothing)
{
	uint32_t id = ask(ending, &requester);
	message notAReply = reply(id);
	notAReply.remove(zt::SYS_IS_REPLY);
	message noId = reply(id);
	noId.remove(zt::SYS_REQID);
	struct Case {
		const char* what;
		message msg;
	};
	// Each message is wrong in exactly one respect, so every check is tested alone. One request
	// stays open through all the cases, and the genuine reply at the end shows that none of them
	// used it up.
	const Case cases[] = {
		{"an id nobody awaits", reply(id + 1)},
		{"the right id from a connection not asked", reply(id, kStranger)},
		{"the right id for another handler of the process", reply(id, kPeer, {6})},
		{"the right id and sender, but a request", notAReply},
		{"no id at all", noId},
	};
	for (const Case& c : cases) {
		EXPECT_FALSE(ending.take(c.msg)) << c.what;
		EXPECT_TRUE(got.empty()) << c.what;
		EXPECT_TRUE(ending.awaits(id, &requester)) << c.what;
	}
	EXPECT_TRUE(ending.take(reply(id)));
	EXPECT_EQ(got.size(), 1u);
}

TEST_F(ReplyTableTest, AReplyMadeInThisProcessNeedsNoSenderNorAddress)
{
	uint32_t id = ask(ending, &requester);
	message local = reply(id);
	// With source, stamp and address removed, only the reply flag and the id are left to match on.
	local.remove(zt::SYS_SOURCE);
	local.remove(zt::SYS_PERMISSIONS);
	local.remove(zt::SYS_TO);
	EXPECT_TRUE(ending.take(local));
	EXPECT_EQ(got.size(), 1u);
}

TEST_F(ReplyTableTest, ATimeOutGivesOneLocalErrorAndEndsOrKeepsTheRequestAsTheSchemeSays)
{
	struct Case {
		ReplyTable* table;
		const char* text;
		bool lateReplyTaken;
	};
	const Case cases[] = {{&ending, "time-out", false}, {&waiting, "", true}};
	for (const Case& c : cases) {
		got.clear();
		uint32_t id = ask(*c.table, &requester, 500);
		// 499 and then 1 pins the moment down: nothing happens before 500, and the error comes
		// exactly at 500.
		clock.advance(499);
		EXPECT_TRUE(got.empty()) << c.text;
		clock.advance(1);
		ASSERT_EQ(got.size(), 1u) << c.text;
		EXPECT_EQ(zt::getError(got[0]), zt::ERR_TIMEOUT);
		EXPECT_EQ(zt::getErrorText(got[0]), c.text);
		// The error made here carries the request's id, as a real reply would, so the callback can
		// tell which request it belongs to.
		EXPECT_EQ(got[0].get<uint32_t>(zt::SYS_REQID), id);
		EXPECT_FALSE(got[0].has(zt::SYS_SOURCE)) << "made here, not by a peer";
		clock.advance(10000);
		EXPECT_EQ(got.size(), 1u) << c.text << ": the time-out fires once";

		// After the time-out the first table has forgotten the request and refuses the reply, so
		// got stays at one. The second still awaits it and got grows to two. Either way a second
		// reply is refused and the table ends up empty.
		EXPECT_EQ(c.table->take(reply(id)), c.lateReplyTaken) << c.text;
		EXPECT_EQ(got.size(), c.lateReplyTaken ? 2u : 1u) << c.text;
		EXPECT_FALSE(c.table->take(reply(id))) << c.text;
		EXPECT_EQ(c.table->size(), 0u) << c.text;
	}
}

TEST_F(ReplyTableTest, AReplyDropsTheTimeOut)
{
	uint32_t id = ask(ending, &requester, 500);
	EXPECT_TRUE(ending.take(reply(id)));
	clock.advance(1000);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_FALSE(zt::isError(got[0]));
}

TEST_F(ReplyTableTest, FailingARequestEndsItWithALocalErrorOnce)
{
	uint32_t id = ask(ending, &requester, 500);
	ending.fail(id, zt::ERR_FAILED, "request too large to send");
	// The request ended with the first call, so this one finds nothing to fail, and neither does
	// the next, whose id was never issued. Moving the clock past 500 then shows that the time-out
	// was dropped too.
	ending.fail(id, zt::ERR_FAILED, "again");
	ending.fail(id + 1, zt::ERR_FAILED, "nobody");
	clock.advance(1000);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(zt::getError(got[0]), zt::ERR_FAILED);
	EXPECT_EQ(zt::getErrorText(got[0]), "request too large to send");
	EXPECT_EQ(got[0].get<uint32_t>(zt::SYS_COMMAND), zt::CMD_GET);
	EXPECT_FALSE(ending.take(reply(id)));
}

TEST_F(ReplyTableTest, ARequesterThatGoesTakesItsRequestsAlong)
{
	uint32_t mine = ask(ending, &requester, 500);
	uint32_t alsoMine = ask(ending, &requester);
	uint32_t theirs = ask(ending, &other, 500);
	ending.forget(&requester);
	EXPECT_FALSE(ending.awaits(mine, &requester));
	// An id is awaited only on behalf of its own requester, so the same id gives different answers
	// for different callers.
	EXPECT_FALSE(ending.awaits(theirs, &requester)) << "awaited, but by someone else";
	EXPECT_TRUE(ending.awaits(theirs, &other));
	EXPECT_FALSE(ending.take(reply(alsoMine)));
	clock.advance(500);
	ASSERT_EQ(got.size(), 1u) << "only the other requester's time-out";
	EXPECT_EQ(got[0].get<uint32_t>(zt::SYS_REQID), theirs);
}

TEST_F(ReplyTableTest, ForgettingOneRequestByItsIdLeavesEveryOtherOne)
{
	uint32_t mine = ask(ending, &requester, 500);
	uint32_t alsoMine = ask(ending, &requester, 500);
	uint32_t theirs = ask(ending, &other, 500);
	// Both the id and the requester must match. This request belongs to other, so the call leaves
	// it alone.
	ending.forget(theirs, &requester);
	EXPECT_TRUE(ending.awaits(theirs, &other)) << "not the requester's own: kept";
	ending.forget(mine, &requester);
	EXPECT_FALSE(ending.awaits(mine, &requester));
	EXPECT_TRUE(ending.awaits(alsoMine, &requester));
	EXPECT_FALSE(ending.take(reply(mine)));
	clock.advance(500);
	ASSERT_EQ(got.size(), 2u) << "the time-outs of the two left";
	// Both time-outs fall due at the same moment and fire in the order in which the requests were
	// made.
	EXPECT_EQ(got[0].get<uint32_t>(zt::SYS_REQID), alsoMine);
	EXPECT_EQ(got[1].get<uint32_t>(zt::SYS_REQID), theirs);
}

TEST_F(ReplyTableTest, ARequesterMayGoInsideItsOwnTimeOut)
{
	uint32_t id = waiting.nextId();
	int calls = 0;
	waiting.await(
		id, {&requester, kPeer, kAsker, zt::CMD_GET},
		[&](const message&) {
			calls++;
			// The waiting table is used because it would normally keep a request after its
			// time-out. Here the entry is removed while its own callback is running, and it must
			// not be put back or called again afterwards.
			waiting.forget(&requester);
		},
		100);
	clock.advance(100);
	EXPECT_EQ(calls, 1);
	EXPECT_EQ(waiting.size(), 0u);
	EXPECT_FALSE(waiting.take(reply(id)));
	EXPECT_EQ(calls, 1);
}

TEST_F(ReplyTableTest, IdsWrapToOneAndPassTheOnesStillAwaited)
{
	struct Case {
		uint32_t lastId;
		uint32_t lastIssued;
		std::set<uint32_t> awaited;  // issued before the wrap, still awaited
		std::vector<uint32_t> expected;
	};
	// In the second case id 1 was issued last and 2 is still awaited: 2 is passed over for 3, the
	// count wraps to 1, then 2 is passed over again for 3. The ids just issued come back because
	// nobody awaits them. In the last case the starting point already lies past the last id, so
	// the count goes straight to 1. The wrap never yields 0.
	const Case cases[] = {
		{3, 0, {}, {1, 2, 3, 1}},
		{3, 1, {2}, {3, 1, 3}},
		{0xffffffff, 0xfffffffe, {}, {0xffffffff, 1, 2}},
		{0xfffffffe, 0xfffffffd, {1, 2}, {0xfffffffe, 3}},
		{0xfffffffe, 0xffffffff, {}, {1}},
	};
	for (const Case& c : cases) {
		ReplyTable fresh({c.lastId, true, "time-out"}, nullptr, c.lastIssued);
		// These ids are registered directly, without nextId, so the count still starts from
		// lastIssued.
		for (uint32_t id : c.awaited)
			fresh.await(id, {&requester, kPeer, kAsker, zt::CMD_GET}, [](const message&) {}, {});
		std::vector<uint32_t> ids;
		for (size_t i = 0; i < c.expected.size(); i++)
			ids.push_back(fresh.nextId());
		EXPECT_EQ(ids, c.expected) << "last id " << c.lastId << " after " << c.lastIssued;
	}
}

}  // namespace
