// The server's SNMP sender keeps within what the router's client takes at
// once: the requests beyond it wait their turn in the order they came, go
// as those out end (answered, timed out or let go), and their time-out runs
// from when they go; a waiting request let go never goes. Expression reads
// hold only part of the slots and give way to the scheduled requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/runner.h"
#include "server/link/request_channel.h"
#include "server/snmp/snmp_sender.h"
#include "tests/server/link/fake_connection.h"

namespace {

using wardex::test::FakeConnection;
using zt::message;

constexpr size_t kOut = ChannelSnmpSender::kInFlight;
constexpr uint32_t kTimeoutMs = 3000;

class ChannelSnmpSenderTest : public ::testing::Test {
protected:
	ChannelSnmpSenderTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~ChannelSnmpSenderTest() override { zt::setRunner(previous_); }

	// A read whose request names its number; its answer is logged, and its
	// number when it leaves for the client.
	ref<RefObject> read(uint32_t number, SnmpSender* lane = nullptr)
	{
		message request;
		request.insert_vector(zt::SYS_TO, std::vector<uint32_t>{34, 2});
		request.insert(zt::SYS_COMMAND, 2u);
		request.insert(1, number);
		return (lane ? *lane : sender)
			.send(
				request,
				[this, number](const message& answer) {
					answers.push_back(
						std::to_string(number) + (zt::getError(answer) == zt::ERR_TIMEOUT ? " timed out" : ""));
				},
				kTimeoutMs, [this, number] { went.push_back(number); });
	}
	std::vector<ref<RefObject>> readMany(uint32_t first, size_t count, SnmpSender* lane = nullptr)
	{
		std::vector<ref<RefObject>> held;
		for (uint32_t i = 0; i < count; ++i)
			held.push_back(read(first + i, lane));
		return held;
	}
	// The reads that went, in order (the channel's cancels left out).
	std::vector<message> reads() const
	{
		std::vector<message> went;
		for (const message& m : connection->sent)
			if (m.has(1))
				went.push_back(m);
		return went;
	}
	uint32_t sentNumber(size_t i) const { return reads().at(i).get<uint32_t>(1); }
	void answer(size_t i) { connection->deliver(FakeConnection::answer(reads().at(i), message{})); }

	zt::ManualClock clock;
	zt::ThinRunner runner;
	ref<FakeConnection> connection = new FakeConnection;
	ref<RequestChannel> channel = new RequestChannel(connection);
	ChannelSnmpSender sender{*channel};
	std::vector<std::string> answers;
	std::vector<uint32_t> went;

private:
	zt::ThinRunner* previous_;
};

TEST_F(ChannelSnmpSenderTest, RequestsBeyondWhatTheClientTakesWaitTheirTurn)
{
	std::vector<ref<RefObject>> held;
	for (uint32_t i = 0; i < kOut + 4; ++i)
		held.push_back(read(i));
	ASSERT_EQ(reads().size(), kOut);
	EXPECT_EQ(sender.waiting(), 4u);

	// A second later one waiting is let go, then one out answered and one
	// out let go: the next two waiting go.
	clock.advance(1000);
	held[kOut + 1] = nullptr;
	answer(0);
	held[1] = nullptr;
	ASSERT_EQ(reads().size(), kOut + 2);
	EXPECT_EQ(sentNumber(kOut), kOut);
	EXPECT_EQ(sentNumber(kOut + 1), kOut + 2);
	EXPECT_EQ(sender.inFlight(), kOut);
	EXPECT_EQ(sender.waiting(), 1u);

	// Those out first time out together; the last waiting goes then. The
	// time-out of each that waited runs from when it went.
	clock.advance(kTimeoutMs - 1000);
	ASSERT_EQ(reads().size(), kOut + 3);
	EXPECT_EQ(sentNumber(kOut + 2), kOut + 3);
	const size_t timedOut = answers.size() - 1;
	EXPECT_EQ(timedOut, kOut - 2) << "all out but the two that went later";
	EXPECT_EQ(answers.front(), "0");
	EXPECT_EQ(answers.back(), std::to_string(kOut - 1) + " timed out");
	answers.clear();
	clock.advance(kTimeoutMs);
	EXPECT_EQ(answers,
		(std::vector<std::string>{std::to_string(kOut) + " timed out", std::to_string(kOut + 2) + " timed out",
			std::to_string(kOut + 3) + " timed out"}));
	EXPECT_EQ(sender.inFlight(), 0u);
	EXPECT_EQ(sender.waiting(), 0u);
}

TEST_F(ChannelSnmpSenderTest, ExpressionReadsHoldPartOfTheSlotsAndGiveWayToScheduledRequests)
{
	constexpr size_t kExpressionReads = ChannelSnmpSender::kExpressionReadsInFlight;
	constexpr uint32_t kScheduled = 1000;  // the scheduled requests' first number
	SnmpSender& expressionReads = sender.expressionReads();
	std::vector<ref<RefObject>> labels = readMany(0, 300, &expressionReads);
	ASSERT_EQ(reads().size(), kExpressionReads);
	EXPECT_EQ(sender.expressionReadsWaiting(), 300 - kExpressionReads);
	EXPECT_EQ(went.size(), kExpressionReads);

	// Scheduled requests find the rest of the slots free; those beyond wait.
	went.clear();
	std::vector<ref<RefObject>> probes = readMany(kScheduled, kOut - kExpressionReads + 6);
	ASSERT_EQ(reads().size(), kOut);
	EXPECT_EQ(went.size(), kOut - kExpressionReads) << "a request hears it went when it goes, not before";
	EXPECT_EQ(went.front(), kScheduled);
	EXPECT_EQ(sender.waiting(), 300 - kExpressionReads + 6);

	// An expression read ends: the first scheduled request waiting goes,
	// not an expression read that came before it.
	answer(0);
	ASSERT_EQ(reads().size(), kOut + 1);
	EXPECT_EQ(sentNumber(kOut), kScheduled + kOut - kExpressionReads);
	EXPECT_EQ(went.back(), sentNumber(kOut));
	for (size_t i = 0; i < 5; ++i)
		answer(kExpressionReads + i);
	ASSERT_EQ(reads().size(), kOut + 6);
	EXPECT_EQ(sentNumber(kOut + 5), kScheduled + kOut - kExpressionReads + 5);
	EXPECT_EQ(sender.expressionReadsInFlight(), kExpressionReads - 1);

	// No scheduled request waits now: a freed slot goes to the next
	// expression read, up to their share and no further.
	answer(kExpressionReads + 5);
	ASSERT_EQ(reads().size(), kOut + 7);
	EXPECT_EQ(sentNumber(kOut + 6), kExpressionReads);
	EXPECT_EQ(sender.expressionReadsInFlight(), kExpressionReads);
	for (size_t i = kExpressionReads + 6; i < kOut; ++i)
		answer(i);
	EXPECT_EQ(reads().size(), kOut + 7);
	EXPECT_EQ(sender.inFlight(), kExpressionReads + 6);
	EXPECT_EQ(sender.expressionReadsWaiting(), 300 - kExpressionReads - 1);

	// An expression read let go while it waits never goes.
	labels[kExpressionReads + 1] = nullptr;
	answer(1);
	EXPECT_EQ(sentNumber(kOut + 7), kExpressionReads + 2);
}

}  // namespace
