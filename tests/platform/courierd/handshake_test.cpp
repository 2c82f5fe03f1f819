// The hello exchange: connection numbers, served numbers and refusals.
#include <unistd.h>

#include "platform/courier/frame.h"
#include "platform/courierd/users.h"
#include "tests/platform/courierd/broker_harness.h"

namespace courierd::testing {
namespace {

using wardex::test::TestRoot;

TEST(BrokerHandshake, AnswersWithNumberAndIdentity)
{
	TestRoot root;
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");

	auto peer = BusPeer::connect(broker.socketPath());
	ASSERT_TRUE(peer);
	auto answer = peer->hello({103, 104});
	ASSERT_TRUE(answer) << peer->error();
	EXPECT_EQ(answer->get<uint32_t>(zt::SYS_COMMAND), zt::BUS_CMD_HELLO);
	EXPECT_TRUE(answer->get<bool>(zt::SYS_IS_REPLY));
	EXPECT_FALSE(answer->has(zt::SYS_ERROR));
	// A peer that serves numbers is known by the first one in its hello, so {103, 104} makes the
	// connection number 103.
	EXPECT_EQ(answer->get<uint32_t>(zt::BUS_CONN_NUMBER), 103u);
	// The broker runs on a thread of this process, so the peer's user and the broker's own user
	// are both the effective user of the test.
	EXPECT_EQ(answer->get<std::string>(zt::SYS_USER), userName(::geteuid()));
	// No users file: the broker's own user has every bit.
	EXPECT_EQ(answer->get<uint32_t>(zt::SYS_PERMISSIONS), 0xffffffffu);
}

TEST(BrokerHandshake, ClientNumbersCountUpAndAreNeverReused)
{
	TestRoot root;
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");

	auto first = greeted(broker);
	auto second = greeted(broker);
	ASSERT_TRUE(first && second);
	EXPECT_EQ(first->number(), zt::BUS_FIRST_CLIENT_NUMBER);
	EXPECT_EQ(second->number(), zt::BUS_FIRST_CLIENT_NUMBER + 1);
	first.reset();
	// second hears of the departure, so the broker has let the number go.
	auto notice = second->receive();
	ASSERT_TRUE(notice) << second->error();
	auto third = greeted(broker);
	ASSERT_TRUE(third);
	// The count goes on past the freed number: with first gone and second still at +1, the next
	// client gets +2, not first's old number.
	EXPECT_EQ(third->number(), zt::BUS_FIRST_CLIENT_NUMBER + 2);
}

TEST(BrokerHandshake, ServedNumbersAreListedAndFreedOnDeparture)
{
	TestRoot root;
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");
	auto asker = greeted(broker);
	// 104 is given twice and ahead of 103 on purpose: a repeat within one hello is no conflict,
	// and the connection number follows the order sent, not the lowest value.
	auto server = greeted(broker, {104, 103, 104});
	ASSERT_TRUE(asker && server);
	EXPECT_EQ(server->number(), 104u);

	auto served = asker->call({zt::BUS_BROKER}, zt::CMD_GET);
	ASSERT_TRUE(served) << asker->error();
	// The broker's list comes back ascending and without the repeat, whatever order the hello
	// used.
	EXPECT_EQ(served->get<Path>(zt::BUS_SERVES), (Path{103, 104}));

	server.reset();
	ASSERT_TRUE(asker->receive());  // the departure notice
	served = asker->call({zt::BUS_BROKER}, zt::CMD_GET);
	ASSERT_TRUE(served) << asker->error();
	EXPECT_EQ(served->get<Path>(zt::BUS_SERVES), Path{});
	// Unlike client numbers, a served number can be claimed again once its holder has left.
	auto again = greeted(broker, {103});
	ASSERT_TRUE(again);
	EXPECT_EQ(again->number(), 103u);
}

struct Refusal {
	const char* name;
	std::string firstFrame;  // bytes as sent, length prefix included
	const char* reason;      // part of the error text
};

TEST(BrokerHandshake, RefusesAndClosesABadHello)
{
	// Each hello breaks one rule only. The long list runs from 200 to 264, so it stays in range
	// and clear of 103, and just its count of 65 is wrong. The unreadable frame has a correct
	// prefix of 3 for its three payload bytes; its length of 7 is passed explicitly because the
	// literal contains zero bytes.
	const Refusal cases[] = {
		{"second registration", helloFrame({103}), "number 103 is served already"},
		{"one number of several taken", helloFrame({200, 103}), "number 103 is served already"},
		{"number zero", helloFrame({0}), "number 0 is outside 1..65535"},
		{"number above the served range", helloFrame({0x10000}), "number 65536 is outside 1..65535"},
		{"more numbers than a hello may claim", helloFrame(numbersFrom(200, kMaxServedPerHello + 1)),
			"a hello may claim at most 64 numbers, this one claims 65"},
		{"first frame not a hello", frameOf(to({zt::BUS_BROKER}, zt::CMD_KEEPALIVE, true, 1)), "hello"},
		{"unreadable first frame", std::string("\x03\0\0\0\xee\xee\xee", 7), "unreadable hello"},
	};
	TestRoot root;
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");
	// Must stay connected through the loop, since the first two cases rely on 103 being taken.
	auto holder = greeted(broker, {103});
	ASSERT_TRUE(holder);

	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		auto peer = BusPeer::connect(broker.socketPath());
		ASSERT_TRUE(peer);
		ASSERT_TRUE(peer->sendBytes(c.firstFrame)) << peer->error();
		auto answer = peer->receive();
		ASSERT_TRUE(answer) << peer->error();
		EXPECT_EQ(answer->get<uint32_t>(zt::SYS_ERROR), zt::ERR_FAILED);
		EXPECT_THAT(answer->get<std::string>(zt::SYS_ERROR_TEXT), ::testing::HasSubstr(c.reason));
		EXPECT_TRUE(peer->waitClosed());
	}
	// The holder keeps its number and never heard of the refused ones.
	EXPECT_TRUE(nothingBeforeKeepalive(*holder));
	auto served = holder->call({zt::BUS_BROKER}, zt::CMD_GET);
	ASSERT_TRUE(served);
	// 200 is absent although one refused hello listed it before 103: a refusal registers none of
	// the numbers claimed.
	EXPECT_EQ(served->get<Path>(zt::BUS_SERVES), Path{103});
}

}  // namespace
}  // namespace courierd::testing
