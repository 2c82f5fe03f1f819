// The request channel over a connection the test plays: numbering and its
// wrap, time-outs in ticks and late answers, cancelling by letting go,
// forged answers, numbered listeners.
#include "server/link/request_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/handler.h"
#include "platform/courier/keys.h"
#include "platform/courier/runner.h"
#include "tests/server/link/fake_connection.h"

namespace {

using wardex::test::FakeConnection;
using wardex::test::kPeer;
using zt::message;

constexpr uint32_t kStranger = 0x10007;

// The message carries only an address and a command. Request id, reply flag and time-out are left
// for the channel to add, so a test that finds them in a sent message knows who put them there.
message request(const zt::Path& to = {kPeer, 1})
{
	message m;
	m.insert_vector(zt::SYS_TO, to);
	m.insert(zt::SYS_COMMAND, zt::CMD_GET);
	return m;
}

message value(uint32_t v)
{
	message m;
	m.insert(1, v);
	return m;
}

class RequestChannelTest : public ::testing::Test {
protected:
	// previous_ is declared last, so the old runner is read only after the other members are
	// built, and the swap comes after that.
	RequestChannelTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	// This body runs before the members are destroyed, so the global runner pointer is put back
	// while runner still exists.
	~RequestChannelTest() override { zt::setRunner(previous_); }

	// The caller has to keep the returned reference: the record is what waits for the answer, and
	// dropping it cancels the request. Whatever the callback hears, answers and time-outs alike,
	// is appended to got in order of arrival.
	ref<PendingRequest> send(uint32_t timeoutMs = 0, const zt::Path& to = {kPeer, 1})
	{
		return channel->sendRequest(
			request(to), [this](const message& m) { got.push_back(m); }, timeoutMs);
	}

	// Time stands still until a test calls advance, which makes the time-outs exact. The clock is
	// declared first and so outlives the runner and the channel.
	zt::ManualClock clock;
	zt::ThinRunner runner;
	ref<FakeConnection> connection = new FakeConnection;
	ref<RequestChannel> channel = new RequestChannel(connection);
	std::vector<message> got;

private:
	zt::ThinRunner* previous_;
};

TEST_F(RequestChannelTest, RequestsAreNumberedFromOneAndAwaitTheirAnswer)
{
	ref<PendingRequest> first = send();
	ref<PendingRequest> second = send();
	ASSERT_EQ(connection->sent.size(), 2u);
	EXPECT_EQ(connection->sent[0].get<uint32_t>(zt::SYS_REQID), 1u);
	EXPECT_EQ(connection->sent[1].get<uint32_t>(zt::SYS_REQID), 2u);
	EXPECT_TRUE(connection->sent[0].get<bool>(zt::SYS_WANTS_REPLY));
	EXPECT_EQ(connection->sent[0].get<std::vector<uint32_t>>(zt::SYS_TO), (zt::Path{kPeer, 1}));
	EXPECT_EQ(first->key(), 1u);
	EXPECT_FALSE(first->hasTimeout());
	EXPECT_EQ(channel->pendingCount(), 2u);
}

TEST_F(RequestChannelTest, IdsWrapFromTheLastToOneNeverUsingZeroOrAllOnes)
{
	struct Case {
		uint32_t lastId;
		std::vector<uint32_t> expected;
	};
	// Starting after 0xfffffffd, the ids run 0xfffffffe, then 1, then 2: both 0xffffffff and 0 are
	// stepped over. Starting from either end of the range gives 1 at once.
	const Case cases[] = {
		{0, {1, 2, 3}},
		{0xfffffffd, {0xfffffffe, 1, 2}},
		{0xfffffffe, {1, 2, 3}},
		{0xffffffff, {1, 2, 3}},
	};
	for (const Case& c : cases) {
		// A connection of its own for each case keeps sent[i] in line with expected[i].
		ref<FakeConnection> conn = new FakeConnection;
		ref<RequestChannel> wrapping = new RequestChannel(conn, c.lastId);
		// Holding the records keeps all three requests pending at once, so their keys can still be
		// read after the last one is sent.
		std::vector<ref<PendingRequest>> held;
		for (size_t i = 0; i < c.expected.size(); i++)
			held.push_back(wrapping->sendRequest(
				request(), [](const message&) {}, 0));
		for (size_t i = 0; i < c.expected.size(); i++) {
			EXPECT_EQ(conn->sent[i].get<uint32_t>(zt::SYS_REQID), c.expected[i]) << "after " << c.lastId;
			EXPECT_EQ(held[i]->key(), c.expected[i]);
		}
	}
}

TEST_F(RequestChannelTest, ARequestWithoutCallbackGoesAsItIsAndIsNotRecorded)
{
	// The time-out of 1000 is given on purpose. With no callback there is no one to tell, so the
	// channel neither writes it into the message nor starts it, and the result is a null
	// reference.
	ref<PendingRequest> none = channel->sendRequest(request(), {}, 1000);
	EXPECT_FALSE(none);
	ASSERT_EQ(connection->sent.size(), 1u);
	for (uint32_t key : {zt::SYS_REQID, zt::SYS_WANTS_REPLY, zt::SYS_TIMEOUT})
		EXPECT_FALSE(connection->sent[0].has(key)) << std::hex << key;
	EXPECT_EQ(channel->pendingCount(), 0u);
	// Goes well past the 1000 ms, so a time-out started by mistake would have run by now.
	clock.advance(2000);
	EXPECT_TRUE(got.empty());
}

TEST_F(RequestChannelTest, TimeOutsRunInWholeTicks)
{
	struct Case {
		uint32_t timeoutMs;
		uint64_t firesAfterMs;
	};
	// A tick is 10 ms and parts of a tick are dropped: 25 ms is two ticks and fires after 20. 5 ms
	// is no whole tick, yet it still counts as a time-out and fires as soon as the clock is
	// advanced by 0.
	const Case cases[] = {{10000, 10000}, {25, 20}, {10, 10}, {5, 0}};
	for (const Case& c : cases) {
		got.clear();
		ref<PendingRequest> pending = send(c.timeoutMs);
		EXPECT_TRUE(pending->hasTimeout());
		if (c.firesAfterMs) {
			// Stops one millisecond short first, so that firing too early and firing too late are
			// told apart.
			clock.advance(c.firesAfterMs - 1);
			EXPECT_TRUE(got.empty()) << c.timeoutMs << " ms fired early";
			clock.advance(1);
		} else {
			clock.advance(0);
		}
		ASSERT_EQ(got.size(), 1u) << c.timeoutMs << " ms";
		EXPECT_EQ(zt::getError(got[0]), zt::ERR_TIMEOUT);
		EXPECT_EQ(zt::getErrorText(got[0]), "");
	}
	// Zero asks for no time-out at all, unlike 5 ms, which rounds down to zero ticks but still
	// fires.
	EXPECT_FALSE(send(0)->hasTimeout());
}

TEST_F(RequestChannelTest, ALateAnswerAfterTheTimeOutStillReachesAHeldRequest)
{
	ref<PendingRequest> pending = send(3000);
	clock.advance(3000);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(zt::getError(got[0]), zt::ERR_TIMEOUT);
	EXPECT_TRUE(pending->isLinked()) << "the time-out leaves the request waiting";

	connection->answerLast(value(7));
	ASSERT_EQ(got.size(), 2u);
	EXPECT_FALSE(zt::isError(got[1]));
	EXPECT_EQ(got[1].get<uint32_t>(1), 7u);
	EXPECT_FALSE(pending->isLinked());
	EXPECT_EQ(channel->pendingCount(), 0u);

	// The first answer unlinked the record, so a second one with the same id finds nothing
	// waiting.
	connection->answerLast(value(8));
	EXPECT_EQ(got.size(), 2u) << "an answer is taken once";
}

TEST_F(RequestChannelTest, ACallerThatLetsGoOnItsTimeOutHearsNothingMore)
{
	ref<PendingRequest> pending;
	int timeouts = 0, answers = 0;
	// The callback holds pending by reference and clears it from inside, so the variable has to
	// exist before the request is made. The channel must cope with a record that is released in
	// the middle of its own call.
	pending = channel->sendRequest(
		request(),
		[&](const message& m) {
			if (zt::getError(m) == zt::ERR_TIMEOUT) {
				timeouts++;
				pending = nullptr;  // the record goes while its own time-out runs
			} else {
				answers++;
			}
		},
		100);
	message sent = connection->sent.back();
	clock.advance(100);
	EXPECT_EQ(timeouts, 1);
	EXPECT_EQ(channel->pendingCount(), 0u);
	// Id and sender are both right here. The answer is dropped only because no record waits for it
	// any more.
	connection->deliver(FakeConnection::answer(sent, value(1)));
	EXPECT_EQ(answers, 0);
}

TEST_F(RequestChannelTest, LettingGoBeforeTheAnswerCancelsTheRequest)
{
	ref<PendingRequest> pending = send(1000);
	message sent = connection->sent.back();
	pending = nullptr;
	EXPECT_EQ(channel->pendingCount(), 0u);
	// Passes the 1000 ms time-out before the answer comes, so one empty got shows that neither of
	// them reached the callback.
	clock.advance(5000);
	connection->deliver(FakeConnection::answer(sent, value(1)));
	EXPECT_TRUE(got.empty());
}

TEST_F(RequestChannelTest, AnAnswerDropsTheTimeOut)
{
	ref<PendingRequest> pending = send(1000);
	connection->answerLast(value(1));
	clock.advance(5000);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_FALSE(zt::isError(got[0]));
}

TEST_F(RequestChannelTest, ForgedAnswersChangeNothing)
{
	ref<PendingRequest> pending = send();
	// This refers into the vector of sent messages, which holds good because nothing more is sent
	// in this test.
	const message& sent = connection->sent.back();

	message unknownId = FakeConnection::answer(sent, value(1));
	// The channel has given out only id 1, so 99 matches no record.
	unknownId.insert(zt::SYS_REQID, 99u);
	connection->deliver(unknownId);

	// The right id, from a connection the request did not go to.
	connection->deliver(FakeConnection::answer(sent, value(2), kStranger));

	// The right id and sender, but a request rather than an answer.
	message notAnAnswer = FakeConnection::answer(sent, value(3));
	notAnAnswer.remove(zt::SYS_IS_REPLY);
	connection->deliver(notAnAnswer);

	EXPECT_TRUE(got.empty());
	EXPECT_TRUE(pending->isLinked());

	// The genuine answer comes last. Had a forged one used up the record, this one would be lost,
	// and the value 4 shows which message was taken.
	connection->deliver(FakeConnection::answer(sent, value(4)));
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].get<uint32_t>(1), 4u);
}

TEST_F(RequestChannelTest, AnAnswerBuiltInThisProcessNeedsNoSender)
{
	ref<PendingRequest> pending = send();
	message local = FakeConnection::answer(connection->sent.back(), value(5));
	local.remove(zt::SYS_PERMISSIONS);  // no broker stamps
	local.remove(zt::SYS_SOURCE);
	connection->deliver(local);
	ASSERT_EQ(got.size(), 1u);
}

TEST_F(RequestChannelTest, ACallbackMaySendTheNextRequest)
{
	ref<PendingRequest> pending;
	std::vector<uint32_t> values;
	// The function is named so that it can pass itself on to the next request. It captures by
	// reference, so it, values and pending must outlive the requests. Assigning pending releases
	// the record whose callback is still running.
	std::function<void(const message&)> next = [&](const message& m) {
		values.push_back(m.get<uint32_t>(1));
		if (values.size() < 3)
			pending = channel->sendRequest(request(), next, 0);
	};
	pending = channel->sendRequest(request(), next, 0);
	// Answers 1 and 2 each trigger another request, which the next round then answers. At answer 3
	// values holds three entries, so nothing more is sent.
	for (uint32_t v = 1; v <= 3; v++)
		connection->answerLast(value(v));
	EXPECT_EQ(values, (std::vector<uint32_t>{1, 2, 3}));
	EXPECT_EQ(connection->sent.size(), 3u);
	EXPECT_EQ(channel->pendingCount(), 0u);
}

TEST_F(RequestChannelTest, ListenersAreNumberedFrom1001AndGetWhatIsAddressedToThem)
{
	std::vector<message> first, second;
	ref<PendingRequest> a = channel->addListener([&](const message& m) { first.push_back(m); });
	ref<PendingRequest> b = channel->addListener([&](const message& m) { second.push_back(m); });
	EXPECT_EQ(a->key(), 1001u);
	EXPECT_EQ(b->key(), 1002u);

	struct Case {
		zt::Path to;
		size_t first, second;
	};
	// The counts add up from case to case. The first raises second to 1, the next raises first to
	// 1, and the other three change neither: an unknown number, an empty path, and 1001 in second
	// place, since only the first element picks the listener.
	const Case cases[] = {
		{{1002, 5}, 0, 1},
		{{1001}, 1, 1},
		{{1003}, 1, 1},
		{{}, 1, 1},
		{{7, 1001}, 1, 1},
	};
	for (const Case& c : cases) {
		message m = value(1);
		m.insert_vector(zt::SYS_TO, c.to);
		m.insert(zt::SYS_COMMAND, zt::CMD_NOTIFY);
		connection->deliver(m);
		EXPECT_EQ(first.size(), c.first);
		EXPECT_EQ(second.size(), c.second);
	}
	EXPECT_EQ(second[0].get<std::vector<uint32_t>>(zt::SYS_TO), (zt::Path{1002, 5})) << "left for the listener";

	b = nullptr;
	message m;
	m.insert_vector(zt::SYS_TO, zt::Path{1002});
	connection->deliver(m);
	EXPECT_EQ(second.size(), 1u);
	EXPECT_EQ(channel->addListener([](const message&) {})->key(), 1003u) << "numbers are not reused";
}

TEST_F(RequestChannelTest, AnAnswerOnItsWayToAListenerIsTheListenersWhateverItsId)
{
	// A router's answer to a message forwarded through the listener carries
	// the first sender's id, which may equal one of the channel's own.
	std::vector<message> relayed;
	ref<PendingRequest> listener = channel->addListener([&](const message& m) { relayed.push_back(m); });
	ref<PendingRequest> pending = send();
	message reply = FakeConnection::answer(connection->sent.back(), value(1));
	// The reply still carries the id of pending, so by id alone it would match. The leading 1001
	// is looked at first and sends it to the listener.
	reply.insert_vector(zt::SYS_TO, zt::Path{1001, 0x10005});
	connection->deliver(reply);
	EXPECT_EQ(relayed.size(), 1u);
	EXPECT_TRUE(got.empty());
	EXPECT_TRUE(pending->isLinked()) << "the channel's own request still waits";

	connection->answerLast(value(2));
	EXPECT_EQ(got.size(), 1u);
}

TEST_F(RequestChannelTest, RecordsOutliveTheirChannelUnlinked)
{
	ref<PendingRequest> pending = send(1000);
	ref<PendingRequest> listener = channel->addListener([](const message&) {});
	// Drops the channel while a time-out and a listener are outstanding. The records survive
	// because the test holds them, and letting them go afterwards must not reach for the channel.
	channel = nullptr;
	EXPECT_FALSE(pending->isLinked());
	EXPECT_FALSE(listener->isLinked());
	pending = nullptr;
	listener = nullptr;
	message m = value(1);
	connection->deliver(m);  // the receiver went with the channel
	EXPECT_TRUE(got.empty());
}

}  // namespace
