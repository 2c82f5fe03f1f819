// What one local user can make the broker hold: a bounded number of
// connections, a hello within a deadline and of a small size, and a share of
// a total budget of buffered bytes, all of it given back when it leaves.
#include "platform/courier/frame.h"
#include "tests/platform/courierd/broker_harness.h"
#include "tests/platform/courierd/other_user.h"
#include "tests/support/waiting.h"

namespace courierd::testing {
namespace {

using wardex::test::eventually;
using wardex::test::TestRoot;

::testing::AssertionResult refusedWith(BusPeer& peer, const std::string& text)
{
	auto answer = peer.receive();
	if (!answer)
		return ::testing::AssertionFailure() << "no answer: " << peer.error();
	if (answer->get<uint32_t>(zt::SYS_ERROR) != zt::ERR_FAILED ||
		answer->get<std::string>(zt::SYS_ERROR_TEXT).find(text) == std::string::npos)
		return ::testing::AssertionFailure() << "another answer:\n" << answer->dump2("  ");
	if (!peer.waitClosed())
		return ::testing::AssertionFailure() << "still open";
	return ::testing::AssertionSuccess();
}

::testing::AssertionResult accepted(BusPeer& peer)
{
	auto answer = peer.hello();
	if (!answer)
		return ::testing::AssertionFailure() << "no answer: " << peer.error();
	if (answer->has(zt::SYS_ERROR))
		return ::testing::AssertionFailure() << answer->get<std::string>(zt::SYS_ERROR_TEXT);
	return ::testing::AssertionSuccess();
}

TEST(BrokerBounds, OneUsersIdleConnectionsStopAtTheBoundAndRootStillGetsIn)
{
	constexpr int kBound = 8;
	TestRoot root;
	BrokerOptions options;
	options.maxConnectionsPerUser = kBound;
	options.helloTimeoutMs = 600'000;  // idle for the whole test
	BrokerThread broker(root, options);
	ASSERT_EQ(broker.error(), "");

	auto idle = connectAsNobody(broker.socketPath(), kBound + 4);
	ASSERT_EQ(idle.size(), size_t(kBound + 4));
	for (int i = kBound; i < kBound + 4; i++)
		EXPECT_TRUE(refusedWith(*idle[i], "too many connections: this user has 8 open")) << i;
	auto refusals = broker.log();
	EXPECT_EQ(std::count_if(refusals.begin(), refusals.end(),
				  [](const std::string& line) { return line.find("refused connections of user nobody") == 0; }),
		1);

	// Root is not bounded: more connections than the bound, all served.
	std::vector<std::unique_ptr<BusPeer>> rootPeers;
	for (int i = 0; i < kBound + 2; i++) {
		rootPeers.push_back(greeted(broker));
		ASSERT_TRUE(rootPeers.back());
	}
	auto reply = rootPeers.back()->call({zt::BUS_BROKER}, zt::CMD_KEEPALIVE);
	ASSERT_TRUE(reply) << rootPeers.back()->error();
	EXPECT_FALSE(reply->has(zt::SYS_ERROR));

	// Those within the bound are served, and a closed one makes room.
	EXPECT_TRUE(accepted(*idle[0]));
	size_t before = broker.connectionCount();
	idle[1].reset();
	ASSERT_TRUE(eventually([&] { return broker.connectionCount() == before - 1; }));
	auto again = connectAsNobody(broker.socketPath());
	ASSERT_TRUE(again);
	EXPECT_TRUE(accepted(*again));
}

TEST(BrokerBounds, AConnectionWithoutAHelloIsClosedAtTheDeadline)
{
	TestRoot root;
	BrokerOptions options;
	options.helloTimeoutMs = 1000;
	BrokerThread broker(root, options);
	ASSERT_EQ(broker.error(), "");
	auto early = greeted(broker);
	ASSERT_TRUE(early);

	const std::string half = helloFrame({}).substr(0, 6);
	for (const std::string& sent : {std::string(), half}) {
		SCOPED_TRACE(sent.size());
		auto peer = BusPeer::connect(broker.socketPath());
		ASSERT_TRUE(peer);
		ASSERT_TRUE(peer->sendBytes(sent));
		EXPECT_TRUE(refusedWith(*peer, "no hello within 1000 ms"));
	}
	// The deadline is for the hello only: a greeted peer stays.
	EXPECT_TRUE(nothingBeforeKeepalive(*early));
	// Nothing is held for the refused ones: only the greeted peer's few small buffers.
	EXPECT_LT(broker.bufferedBytes(), 4096u);
}

TEST(BrokerBounds, TheFirstFrameIsSmallAndALargerPrefixClosesAtOnce)
{
	constexpr uint32_t kHelloLimit = 64u << 10;
	struct Case {
		const char* name;
		std::string bytes;
		bool served;
	};
	std::string helloThenLarge = frameOf(paddedTo(hello(), kHelloLimit)) + frameOf(keepaliveOfSize(1u << 20));
	const Case cases[] = {
		{"16 MiB announced, nothing more sent", lengthPrefix(16u << 20), false},
		{"one byte above the limit", lengthPrefix(kHelloLimit + 1) + "x", false},
		{"a hello of exactly the limit, a large frame behind it", helloThenLarge, true},
	};
	TestRoot root;
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		auto peer = BusPeer::connect(broker.socketPath());
		ASSERT_TRUE(peer);
		ASSERT_TRUE(peer->sendBytes(c.bytes));
		if (!c.served) {
			EXPECT_TRUE(refusedWith(*peer, "a hello may have at most 65536 bytes"));
			continue;
		}
		auto answer = peer->receive();
		ASSERT_TRUE(answer) << peer->error();
		EXPECT_FALSE(answer->has(zt::SYS_ERROR));
		auto reply = peer->receive();
		ASSERT_TRUE(reply) << peer->error();
		EXPECT_EQ(reply->get<uint32_t>(zt::SYS_REQID), 9u);
	}
}

// A keep-alive of size bytes, of which only the first part bytes are sent:
// a frame the broker holds until the rest comes.
struct PartFrame {
	std::string bytes;
	size_t sent;

	PartFrame(size_t size, size_t part) : bytes(frameOf(keepaliveOfSize(size))), sent(part) {}
	std::string first() const { return bytes.substr(0, sent); }
	std::string rest() const { return bytes.substr(sent); }
};

TEST(BrokerBounds, PastTheBudgetTheHeaviestUserLosesItsLargestConnection)
{
	constexpr uint64_t kBudget = 1 << 20;
	TestRoot root;
	BrokerOptions options;
	options.maxBuffered = kBudget;
	BrokerThread broker(root, options);
	ASSERT_EQ(broker.error(), "");
	auto rootPeer = greeted(broker);
	auto large = connectAsNobody(broker.socketPath());
	auto small = connectAsNobody(broker.socketPath());
	ASSERT_TRUE(rootPeer && large && small);
	ASSERT_TRUE(accepted(*large) && accepted(*small));

	// Root holds the largest single frame, nobody the most in all.
	PartFrame rootFrame(600 << 10, 500 << 10), largeFrame(500 << 10, 400 << 10), smallFrame(350 << 10, 300 << 10);
	ASSERT_TRUE(rootPeer->sendBytes(rootFrame.first()));
	ASSERT_TRUE(eventually([&] { return broker.bufferedBytes() >= rootFrame.sent; }));
	ASSERT_TRUE(large->sendBytes(largeFrame.first()));
	ASSERT_TRUE(eventually([&] { return broker.bufferedBytes() >= rootFrame.sent + largeFrame.sent; }));
	ASSERT_TRUE(small->sendBytes(smallFrame.first()));

	EXPECT_TRUE(large->waitClosed());
	for (BusPeer* peer : {rootPeer.get(), small.get()}) {
		auto notice = peer->receive();
		ASSERT_TRUE(notice) << peer->error();
		EXPECT_EQ(notice->get<Path>(zt::BUS_DEPARTED), Path{large->number()});
	}
	EXPECT_THAT(broker.log(),
		::testing::Contains(::testing::HasSubstr("disconnected: dropped: the broker holds more than 1048576 bytes")));
	// The others' frames were kept: finished, they are answered.
	for (auto [peer, frame] : {std::pair{rootPeer.get(), &rootFrame}, std::pair{small.get(), &smallFrame}}) {
		ASSERT_TRUE(peer->sendBytes(frame->rest()));
		auto reply = peer->receive();
		ASSERT_TRUE(reply) << peer->error();
		EXPECT_EQ(reply->get<uint32_t>(zt::SYS_REQID), 9u);
	}
}

TEST(BrokerBounds, HalfSentFramesAreHeldOnlyWhileTheirSendersStay)
{
	constexpr int kSenders = 10;
	TestRoot root;
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");
	auto senders = connectAsNobody(broker.socketPath(), kSenders);
	ASSERT_EQ(senders.size(), size_t(kSenders));
	PartFrame frame(1 << 20, 512 << 10);
	for (auto& sender : senders) {
		ASSERT_TRUE(accepted(*sender));
		ASSERT_TRUE(sender->sendBytes(frame.first()));
	}
	// The buffers count at their whole size, never beyond the frames they are for.
	EXPECT_TRUE(eventually([&] { return broker.bufferedBytes() >= kSenders * frame.sent; })) << broker.bufferedBytes();
	EXPECT_LE(broker.bufferedBytes(), kSenders * frame.bytes.size());
	senders.clear();
	EXPECT_TRUE(eventually([&] { return broker.connectionCount() == 0; }));
	EXPECT_EQ(broker.bufferedBytes(), 0u);
}

}  // namespace
}  // namespace courierd::testing
