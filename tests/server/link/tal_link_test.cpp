// A management link against a connection service and a router played by the
// test: the open and login requests, the keep-alive and its watchdog, the
// retry delays with their status texts, messages queued before the open, and
// the close of a connection that goes.
#include "server/link/tal_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/runner.h"
#include "tests/server/link/fake_connection.h"

namespace {

using wardex::test::FakeConnection;
using zt::message;
using Path = std::vector<uint32_t>;

// Stands in for the settings and the server behind a link. The values are plain fields, so a test
// can change them between attempts, and the fixed random number makes each retry delay
// predictable.
class FakeEnvironment : public LinkEnvironment {
public:
	uint32_t connInterval() const override { return interval; }
	uint32_t connIntervalAuthFailed() const override { return authFailed; }
	uint32_t configAgentId() const override { return 0; }
	uint32_t random() override { return randomValue; }
	AgentRoute findAgentRoute(uint32_t) override
	{
		AgentRoute route;
		// A route has either a channel or a failure text. Setting routeFails takes the channel
		// away, whichever agent is asked for.
		route.channel = routeFails.empty() ? server.get() : nullptr;
		route.failure = routeFails;
		return route;
	}
	std::string deviceName(uint32_t) const override { return ""; }

	uint32_t interval = 60;
	uint32_t authFailed = 86400;
	uint32_t randomValue = 7;
	std::string routeFails;
	// Declared before server, which is built on it.
	ref<FakeConnection> connection = new FakeConnection;
	ref<RequestChannel> server = new RequestChannel(connection);
};

class TalLinkTest : public ::testing::Test {
protected:
	TalLinkTest() : previous_(zt::getRunner())
	{
		zt::setRunner(&runner);
		link->setSettings({0, zt::Be32{0x0200007f}, "admin", "secret", false});
		// The record has to be kept for as long as the listener should hear. The prefix tells
		// whether a channel came with the status, so heard shows the order of states as well as
		// their texts.
		record = link->addStatusListener([this](RequestChannel* channel, const std::string& text) {
			heard.push_back((channel ? "up:" : "down:") + text);
		});
	}
	~TalLinkTest() override
	{
		// Both are let go by hand because heard, which the listener writes to, is declared after
		// them and would be destroyed first. The runner is still the test's own while the link
		// closes its connection.
		record = nullptr;
		link = nullptr;
		zt::setRunner(previous_);
	}

	std::vector<message>& sent() { return environment.connection->sent; }
	// The router's answer to a message sent through the connection: it comes
	// back through the connection service to the sender path it carried.
	void routerAnswers(const message& request, message fields)
	{
		message reply = FakeConnection::answer(request, std::move(fields));
		reply.insert_vector(zt::SYS_TO, request.get<Path>(zt::SYS_SOURCE));
		environment.connection->deliver(reply);
	}
	// Leaves the login request as the last message sent, which openAndLogIn and the refused login
	// rely on.
	void open(uint32_t id = 5)
	{
		link->connect();
		message reply;
		reply.insert(zt::OBJ_ID, id);
		environment.connection->answerLast(reply);
	}
	void openAndLogIn()
	{
		open();
		routerAnswers(sent().back(), {});
	}

	zt::ManualClock clock;
	zt::ThinRunner runner;
	FakeEnvironment environment;
	ref<TalLink> link = new TalLink(environment);
	ref<LinkStatusRecord> record;
	std::vector<std::string> heard;

private:
	zt::ThinRunner* previous_;
};

TEST_F(TalLinkTest, OpensAtTheConnectionServiceAndLogsInThroughIt)
{
	link->connect();
	EXPECT_EQ(link->status(), "connecting");
	ASSERT_EQ(sent().size(), 1u);
	const message& openRequest = sent()[0];
	EXPECT_EQ(openRequest.get<Path>(zt::SYS_TO), (Path{2}));
	EXPECT_EQ(openRequest.get<uint32_t>(zt::SYS_COMMAND), CONN_CMD_OPEN);
	EXPECT_EQ(openRequest.get<zt::Be32>(kOpenAddress).value, 0x0200007fu);
	EXPECT_EQ(openRequest.get<uint32_t>(kOpenPort), 8291u);
	EXPECT_EQ(openRequest.get<std::string>(kOpenUser), "admin");
	EXPECT_EQ(openRequest.get<std::string>(kOpenPassword), "secret");

	message reply;
	reply.insert(zt::OBJ_ID, uint32_t(5));
	environment.connection->answerLast(reply);
	ASSERT_EQ(sent().size(), 2u);
	const message& login = sent()[1];
	// The service's handler and the new connection id stand in front of the router's own path {13,
	// 4}. The sender is 1001, the first listener number on the server's channel, and the router's
	// answers come back to it.
	EXPECT_EQ(login.get<Path>(zt::SYS_TO), (Path{2, 5, 13, 4}));
	EXPECT_EQ(login.get<Path>(zt::SYS_SOURCE), (Path{1001}));
	EXPECT_EQ(login.get<std::string>(kLoginUser), "admin");
	EXPECT_EQ(login.get<std::string>(kLoginPassword), "secret");
	EXPECT_EQ(login.get<uint32_t>(kLoginKind), 1u);

	routerAnswers(login, {});
	EXPECT_TRUE(link->connected());
	// Nothing is reported between the open and the login, so a listener does not see the link as
	// up before the router has accepted it.
	EXPECT_EQ(heard, (std::vector<std::string>{"down:connecting", "up:ok"}));
}

TEST_F(TalLinkTest, AnOpenThatSaysLoggedInSkipsTheLogin)
{
	link->connect();
	message reply;
	reply.insert(zt::OBJ_ID, uint32_t(5));
	reply.insert(kOpenLoggedIn, true);
	environment.connection->answerLast(reply);
	// The open request is still the only message, so the status became ok without a login.
	EXPECT_EQ(sent().size(), 1u);
	EXPECT_EQ(link->status(), "ok");
}

TEST_F(TalLinkTest, KeepAlivesFollowAnswersAndAMissedOneReconnectsAtOnce)
{
	openAndLogIn();
	// The open and the login are messages 0 and 1, so the first keep-alive is the third.
	clock.advance(kKeepAliveMs);
	ASSERT_EQ(sent().size(), 3u);
	EXPECT_EQ(sent()[2].get<Path>(zt::SYS_TO), (Path{2, 5, 20}));
	EXPECT_EQ(sent()[2].get<uint32_t>(zt::SYS_COMMAND), zt::CMD_KEEPALIVE);
	// Even an error shows the router there.
	routerAnswers(sent()[2], zt::errorMsg(zt::ERR_FAILED, "busy"));
	// Ten milliseconds before the next one is due nothing has gone out, and the last ten bring it.
	clock.advance(kKeepAliveMs - 10);
	EXPECT_EQ(sent().size(), 3u);
	clock.advance(10);
	ASSERT_EQ(sent().size(), 4u);
	EXPECT_EQ(link->status(), "ok");

	// The fourth message is left unanswered for a whole interval, which the link takes as the loss
	// of the router.
	clock.advance(kKeepAliveMs);
	EXPECT_EQ(link->status(), "connecting") << "no retry delay";
	// A new connection opens, and the old one closes itself as it goes.
	ASSERT_EQ(sent().size(), 6u);
	EXPECT_EQ(sent()[4].get<uint32_t>(zt::SYS_COMMAND), CONN_CMD_OPEN);
	EXPECT_EQ(sent()[5].get<uint32_t>(zt::SYS_COMMAND), CONN_CMD_CLOSE);
	EXPECT_EQ(sent()[5].get<uint32_t>(zt::OBJ_ID), 5u);
}

TEST_F(TalLinkTest, FailuresShowTheirTextWithTheTimeOfTheNextAttempt)
{
	struct Case {
		std::string name;
		std::function<void()> fail;
		std::string text;
		uint32_t delay;  // seconds
	};
	// With an interval of 60 and a random number of 7, a refused open and a missing route wait 30
	// + 7 = 37 seconds. A refused login waits the longer interval of 86400. After no answer the 60
	// seconds have already gone by, so only the 7 are added.
	const Case cases[] = {
		{"open refused",
			[&] {
				link->connect();
				environment.connection->answerLast(zt::failedMsg("connect: Connection refused"));
				// Lets the runner do what is queued before the status is read.
				runner.step(false);
			},
			"connect: Connection refused", 60 / 2 + 7 % 60},
		{"login refused",
			[&] {
				open();
				routerAnswers(sent().back(), zt::failedMsg("invalid user name or password"));
			},
			"invalid user name or password", 86400},
		{"no answer",
			[&] {
				link->connect();
				clock.advance(60 * 1000);
			},
			"connection timeout", 7 % 60},
		{"no route",
			[&] {
				environment.routeFails = "unknown agent (id 9)";
				link->connect();
				runner.step(false);
				// Cleared again so that the retry finds a route and can send an open request,
				// which the loop checks for.
				environment.routeFails.clear();
			},
			"unknown agent (id 9)", 60 / 2 + 7 % 60},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		c.fail();
		// The clock stands still between the failure and this line, so both compute the same time
		// of day.
		EXPECT_EQ(link->status(), c.text + ", next attempt at " + nextAttemptTime(c.delay));
		EXPECT_FALSE(link->connected());
		EXPECT_EQ(link->channel(), nullptr);
		size_t before = sent().size();
		// Moves to the moment of the retry. It also leaves the link connecting, which is where the
		// next case starts.
		clock.advance(uint64_t(c.delay) * 1000);
		EXPECT_EQ(link->status(), "connecting");
		// The status text alone could change without an attempt, so a new message has to have gone
		// out too.
		EXPECT_GT(sent().size(), before);
	}
}

TEST_F(TalLinkTest, MessagesSentBeforeTheOpenGoRightAfterItInOrder)
{
	link->connect();
	// The channel is there while the link is still connecting, and messages given to it wait for
	// the connection id.
	RequestChannel* channel = link->channel();
	for (uint32_t n : {1u, 2u, 3u}) {
		message m;
		m.insert_vector(zt::SYS_TO, Path{20, n});
		m.insert(zt::SYS_COMMAND, zt::CMD_GET);
		ref<PendingRequest> none = channel->sendRequest(m, {}, 0);
	}
	EXPECT_EQ(sent().size(), 1u);
	message reply;
	reply.insert(zt::OBJ_ID, uint32_t(8));
	environment.connection->answerLast(reply);
	ASSERT_EQ(sent().size(), 5u);
	// Message 0 is the open request, so the index equals n. The id 8 was unknown when these were
	// queued, so their paths were completed only after the open.
	for (uint32_t n : {1u, 2u, 3u})
		EXPECT_EQ(sent()[n].get<Path>(zt::SYS_TO), (Path{2, 8, 20, n}));
	EXPECT_EQ(sent()[4].get<Path>(zt::SYS_TO), (Path{2, 8, 13, 4})) << "the login after them";
}

TEST_F(TalLinkTest, ALinkThatGoesClosesItsConnectionAtTheService)
{
	openAndLogIn();
	size_t before = sent().size();
	record = nullptr;
	link = nullptr;
	// Letting the link go sends exactly one message, the close for connection 5.
	ASSERT_EQ(sent().size(), before + 1);
	EXPECT_EQ(sent().back().get<uint32_t>(zt::SYS_COMMAND), CONN_CMD_CLOSE);
	EXPECT_EQ(sent().back().get<uint32_t>(zt::OBJ_ID), 5u);
}

TEST(NextAttemptTimeTest, TheDateShowsWhenTheTimeIsNotToday)
{
	// Constructing the clock is enough to set the time that nextAttemptTime reads.
	zt::ManualClock clock(1000, 1700000000000);  // mid-November, mid-day or so in any zone
	// A minute later is still the same day, and eight characters hold the time alone.
	EXPECT_EQ(nextAttemptTime(60).size(), 8u);
	EXPECT_NE(nextAttemptTime(3 * 86400).find('/'), std::string::npos);
	// 400 days always end in another year, and then the date has a second slash.
	std::string nextYear = nextAttemptTime(400 * 86400);
	EXPECT_EQ(std::count(nextYear.begin(), nextYear.end(), '/'), 2);
}

}  // namespace
