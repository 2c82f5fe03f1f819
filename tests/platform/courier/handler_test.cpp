// Dispatch, policies, subscriptions and reply matching of handlers on a looper,
// with the broker replaced by a looper that records what it sends.
#include <gtest/gtest.h>

#include "platform/courier/clock.h"
#include "platform/courier/looper.h"
#include "tests/support/recording_looper.h"

namespace {

using zt::message;

using wardex::test::RecordingLooper;

// Records which command operation ran with which arguments.
class ProbeHandler : public zt::Handler {
public:
	// Keeps the text of the latest operation until another one runs, so a test that wants to see
	// that nothing ran has to clear it first.
	std::string last;
	message cmdGetObj(const message&, uint32_t id) override { return note("getobj " + std::to_string(id)); }
	message cmdGetAll(const message&, uint32_t s, uint32_t c) override
	{
		return note("getall " + std::to_string(s) + " " + std::to_string(c));
	}
	message cmdAddObj(const message&) override { return note("add"); }
	message cmdSet(const message&) override { return note("set"); }
	message cmdUnknown(const message&, uint32_t c) override { return note("unknown " + std::to_string(c)); }
	// A fixed number, so that a count reply can be recognised as having come from here.
	uint32_t objectCount() override { return 3; }
	std::vector<zt::Path> gone;
	void cmdDisconnected(const zt::Path& p) override { gone.push_back(p); }

private:
	// The returned message is empty, which isError() does not take for an error, so a probed
	// operation counts as a success.
	message note(std::string s)
	{
		last = std::move(s);
		return {};
	}
};

// Builds a command as if it came from the path in from, with bits as the rights of the sender. It
// asks for a reply under id 77 and goes to handler 5. Tests insert SYS_TO or SYS_SOURCE again to
// replace these defaults.
message request(uint32_t command, uint32_t bits, zt::Path from = {0x10001})
{
	message m;
	m.insert(zt::SYS_COMMAND, command);
	m.insert(zt::SYS_PERMISSIONS, bits);
	m.insert_vector(zt::SYS_SOURCE, from);
	m.insert(zt::SYS_WANTS_REPLY, true);
	m.insert(zt::SYS_REQID, 77u);
	m.insert_vector(zt::SYS_TO, zt::Path{5});
	return m;
}

// Members are destroyed in reverse order, handler first and clock last, so the clock outlives the
// looper and handler whose time-outs it drives.
class HandlerTest : public ::testing::Test {
protected:
	zt::ManualClock clock;
	RecordingLooper looper;
	ProbeHandler handler;
	void SetUp() override { looper.addHandler(5, &handler); }
	// Needs at least one sent message, since back() on an empty container is undefined. Read the
	// result before the next dispatch adds to looper.sent.
	const message& lastSent() { return looper.sent.back(); }
};

TEST_F(HandlerTest, DispatchesByCommandWithItsArguments)
{
	struct Case {
		uint32_t command;
		message extra;
		std::string expected;
	};
	message withId;
	withId.insert(zt::OBJ_ID, 12u);
	message page;
	page.insert(zt::OBJ_CONTINUE, 40u);
	page.insert(zt::OBJ_LIMIT, 2u);
	// A get-all without paging fields reaches the handler with 4294967295, the largest uint32_t,
	// as its start and 0 as its limit. A command with no operation of its own, such as 1234, ends
	// in cmdUnknown with its number.
	const Case cases[] = {
		{zt::CMD_GETOBJ, withId, "getobj 12"},
		{zt::CMD_GETALL, page, "getall 40 2"},
		{zt::CMD_GETALL, {}, "getall 4294967295 0"},
		{zt::CMD_ADDOBJ, {}, "add"},
		{zt::CMD_SET, {}, "set"},
		{1234, {}, "unknown 1234"},
	};
	for (const Case& c : cases) {
		// All permission bits are set, so no policy can stand between the command and its
		// operation.
		message m = request(c.command, 0xffffffff);
		m.merge(c.extra);
		looper.dispatch(m);
		EXPECT_EQ(handler.last, c.expected) << std::hex << c.command;
		// The reply travels the request's way backwards: source {0x10001} becomes the destination,
		// destination {5} the source, and the id 77 is carried over for the sender to match.
		const message& reply = lastSent();
		EXPECT_TRUE(reply.get<bool>(zt::SYS_IS_REPLY));
		EXPECT_EQ(reply.get<uint32_t>(zt::SYS_REQID), 77u);
		EXPECT_EQ(reply.get<std::vector<uint32_t>>(zt::SYS_TO), zt::Path{0x10001});
		EXPECT_EQ(reply.get<std::vector<uint32_t>>(zt::SYS_SOURCE), zt::Path{5});
	}
}

TEST_F(HandlerTest, CountAndKeepAliveNeedNoOperationOfTheirOwn)
{
	// The probe supplies only objectCount(); the base handler builds the count reply and answers
	// the keep-alive.
	looper.dispatch(request(zt::CMD_COUNT, zt::PERM_READ));
	EXPECT_EQ(lastSent().get<uint32_t>(zt::OBJ_COUNT), 3u);
	looper.dispatch(request(zt::CMD_KEEPALIVE, zt::PERM_READ));
	EXPECT_FALSE(zt::isError(lastSent()));
}

TEST_F(HandlerTest, PoliciesDecideWhoMayRunACommand)
{
	// A policy is a bit mask, and one bit shared with the sender's bits is enough. 640 is 512 +
	// 128, so PERM_WRITE passes the shutdown policy through 128. Command 1234 asks for 512 alone,
	// which neither PERM_READ nor PERM_WRITE contains.
	handler.getPolicies().set_policy(1234, 512);
	struct Case {
		uint32_t command;
		uint32_t bits;
		bool allowed;
	};
	const Case cases[] = {
		{zt::CMD_GETOBJ, zt::PERM_READ, true},
		{zt::CMD_GETALL, zt::PERM_READ, true},
		{zt::CMD_SUBSCRIBE, zt::PERM_READ, true},
		{zt::CMD_ADDOBJ, zt::PERM_READ, false},
		{zt::CMD_ADDOBJ, zt::PERM_WRITE, true},
		{zt::CMD_SET, zt::PERM_READ, false},
		{zt::CMD_GETOBJ, 0, false},
		{zt::CMD_SHUTDOWN, zt::PERM_WRITE, true},  // 640 shares bit 128
		{zt::CMD_SHUTDOWN, zt::PERM_READ, false},
		{1234, zt::PERM_WRITE | zt::PERM_READ, false},
		{1234, 512, true},
	};
	for (const Case& c : cases) {
		handler.last.clear();
		looper.dispatch(request(c.command, c.bits));
		// Only ERR_NOT_PERMITTED counts as a refusal; a command that was let through and then
		// failed for another reason would still count as allowed.
		bool refused = zt::getError(lastSent()) == zt::ERR_NOT_PERMITTED;
		EXPECT_EQ(!refused, c.allowed) << std::hex << c.command << " bits " << c.bits;
		if (refused) {
			EXPECT_TRUE(handler.last.empty()) << "a refused command must not run";
		}
	}
}

TEST_F(HandlerTest, RepliesAndNotificationsAreNeverPolicyChecked)
{
	struct Watcher : zt::Handler {
		int notes = 0;
		void handleNotify(const message&) override { notes++; }
	} watcher;
	looper.addHandler(6, &watcher);
	// The watcher has to subscribe first, as a notification is not passed to a handler that did
	// not ask for it. The same request also leaves a pending id for the reply below to match.
	message subscribe;
	subscribe.insert_vector(zt::SYS_TO, zt::Path{103, 1});
	subscribe.insert(zt::SYS_COMMAND, zt::CMD_SUBSCRIBE);
	int replies = 0;
	uint32_t id = watcher.sendMessage(subscribe, [&](const message&) { replies++; });
	// Clears away the subscribe request itself, so that the final check on looper.sent sees only
	// what the two dispatches caused, such as a refusal.
	looper.sent.clear();

	// Both come from a peer whose bits would allow nothing.
	message n = request(zt::CMD_NOTIFY, 0, {103, 1});
	n.insert_vector(zt::SYS_TO, zt::Path{6});
	n.remove(zt::SYS_WANTS_REPLY);
	looper.dispatch(n);
	// The command number is that of a request, and SYS_IS_REPLY alone turns it into a reply. The
	// id from sendMessage leads it to the callback.
	message r = request(zt::CMD_SUBSCRIBE, 0, {103, 1});
	r.insert_vector(zt::SYS_TO, zt::Path{6});
	r.insert(zt::SYS_IS_REPLY, true);
	r.insert(zt::SYS_REQID, id);
	looper.dispatch(r);
	EXPECT_EQ(watcher.notes, 1);
	EXPECT_EQ(replies, 1);
	EXPECT_TRUE(looper.sent.empty());
}

TEST_F(HandlerTest, SubscribersGetNotificationsUntilTheyLeave)
{
	// The subscriber is the source path of the request, so {0x10001, 3} stands for an address
	// below connection 0x10001.
	looper.dispatch(request(zt::CMD_SUBSCRIBE, zt::PERM_READ, {0x10001, 3}));
	looper.dispatch(request(zt::CMD_SUBSCRIBE, zt::PERM_READ, {0x10002}));
	looper.dispatch(request(zt::CMD_SUBSCRIBE, zt::PERM_READ, {0x10002}));  // once only
	looper.sent.clear();
	message n;
	n.insert(1, 9u);
	handler.sendNotify(n);
	// Three requests but two subscribers: the repeated one adds no second entry and so no second
	// copy.
	ASSERT_EQ(looper.sent.size(), 2u);
	EXPECT_EQ(looper.sent[0].get<std::vector<uint32_t>>(zt::SYS_TO), (zt::Path{0x10001, 3}));
	EXPECT_EQ(looper.sent[1].get<uint32_t>(zt::SYS_COMMAND), zt::CMD_NOTIFY);

	// Only the broker (source [0]) can announce a departure.
	message forged = request(zt::BUS_CMD_DISCONNECTED, 0xffffffff, {0x10002});
	forged.insert_vector(zt::SYS_TO, zt::Path{});
	forged.insert_vector(zt::BUS_DEPARTED, zt::Path{0x10001});
	looper.dispatch(forged);
	EXPECT_EQ(handler.listeners().size(), 2u);

	message notice = forged;
	// Only the source differs from the message that was just ignored, so the source alone makes
	// the difference.
	notice.insert_vector(zt::SYS_SOURCE, zt::Path{zt::BUS_BROKER});
	looper.dispatch(notice);
	// The departure names connection {0x10001}, and the subscriber {0x10001, 3} goes with it,
	// because a path belongs to the connection in its first element.
	ASSERT_EQ(handler.listeners().size(), 1u);
	EXPECT_EQ(handler.listeners()[0], zt::Path{0x10002});
	ASSERT_EQ(handler.gone.size(), 1u);
	EXPECT_EQ(handler.gone[0], zt::Path{0x10001});

	looper.dispatch(request(zt::CMD_UNSUBSCRIBE, zt::PERM_READ, {0x10002}));
	looper.sent.clear();
	handler.sendNotify(n);
	EXPECT_TRUE(looper.sent.empty());
}

TEST_F(HandlerTest, OneConnectionHoldsABoundedNumberOfPathsAndGetsOneCopyOfEachNotification)
{
	const size_t bound = zt::kMaxSubscriberPathsPerConnection;
	// Runs to bound + 1, so the last request is the first one over the limit, and lastSent() is
	// its refusal.
	for (uint32_t i = 1; i <= bound + 1; i++)
		looper.dispatch(request(zt::CMD_SUBSCRIBE, zt::PERM_READ, {0x10001, i}));
	EXPECT_EQ(zt::getErrorText(lastSent()),
		"too many subscriber paths of one connection (" + std::to_string(bound) + ")");
	looper.dispatch(request(zt::CMD_SUBSCRIBE, zt::PERM_READ, {0x10001, 1}));  // again: no new path
	EXPECT_FALSE(zt::isError(lastSent()));
	looper.dispatch(request(zt::CMD_SUBSCRIBE, zt::PERM_READ, {0x10002}));  // another connection
	EXPECT_FALSE(zt::isError(lastSent()));
	// The first connection's full share of bound paths plus the single path of 0x10002.
	EXPECT_EQ(handler.listeners().size(), bound + 1);

	looper.sent.clear();
	message n;
	n.insert(1, 9u);
	handler.sendNotify(n);
	ASSERT_EQ(looper.sent.size(), 2u) << "one copy per connection";
	// The copy is addressed to the connection's first path, and the others travel in SYS_ALSO_TO
	// without their first element: {0x10001, 2} is listed as {2}. That makes bound - 1 entries,
	// ending in {bound}.
	EXPECT_EQ(looper.sent[0].get<std::vector<uint32_t>>(zt::SYS_TO), (zt::Path{0x10001, 1}));
	std::vector<zt::Path> others = zt::alsoToPaths(looper.sent[0]);
	ASSERT_EQ(others.size(), bound - 1);
	EXPECT_EQ(others.front(), zt::Path{2});
	EXPECT_EQ(others.back(), zt::Path{uint32_t(bound)});
	EXPECT_EQ(looper.sent[1].get<std::vector<uint32_t>>(zt::SYS_TO), zt::Path{0x10002});
	EXPECT_FALSE(looper.sent[1].has(zt::SYS_ALSO_TO));

	// A path given back makes room for another; a departure takes them all.
	looper.dispatch(request(zt::CMD_UNSUBSCRIBE, zt::PERM_READ, {0x10001, 5}));
	// The path refused above now fits, because giving up {0x10001, 5} brought the connection down
	// to bound - 1.
	looper.dispatch(request(zt::CMD_SUBSCRIBE, zt::PERM_READ, {0x10001, uint32_t(bound + 1)}));
	EXPECT_FALSE(zt::isError(lastSent()));
	message notice = request(zt::BUS_CMD_DISCONNECTED, 0xffffffff, {zt::BUS_BROKER});
	notice.insert_vector(zt::SYS_TO, zt::Path{});
	notice.insert_vector(zt::BUS_DEPARTED, zt::Path{0x10001});
	looper.dispatch(notice);
	// One notice takes out every path of 0x10001, and the other connection's subscription stays.
	EXPECT_EQ(handler.listeners(), (std::vector<zt::Path>{{0x10002}}));
}

TEST_F(HandlerTest, ANotificationForSeveralPathsReachesEachSubscribedOne)
{
	struct Watcher : zt::Handler {
		int notes = 0;
		void handleNotify(const message&) override { notes++; }
	};
	Watcher six, seven, eight;
	looper.addHandler(6, &six);
	looper.addHandler(7, &seven);
	looper.addHandler(8, &eight);  // never subscribed
	// Only six and seven subscribe to {103, 1}; sendMessage without a callback is enough, since
	// the replies do not matter here.
	for (Watcher* w : {&six, &seven}) {
		message subscribe;
		subscribe.insert_vector(zt::SYS_TO, zt::Path{103, 1});
		subscribe.insert(zt::SYS_COMMAND, zt::CMD_SUBSCRIBE);
		w->sendMessage(subscribe);
	}
	message n = request(zt::CMD_NOTIFY, 0, {103, 1});
	n.remove(zt::SYS_WANTS_REPLY);
	n.insert_vector(zt::SYS_TO, zt::Path{6});
	// Each path is written as its length and then its elements: 1, 7 is {7} and 1, 8 is {8}. The
	// closing 5, 1 announces five elements with one left, so it names no path, and the entries
	// before it must still count.
	n.insert_vector(zt::SYS_ALSO_TO, std::vector<uint32_t>{1, 7, 1, 8, 5, 1});  // the last runs short
	looper.dispatch(n);
	EXPECT_EQ(six.notes, 1);
	EXPECT_EQ(seven.notes, 1);
	EXPECT_EQ(eight.notes, 0) << "a path that did not subscribe is not told";
}

TEST_F(HandlerTest, ASubscriberPathLongerThanAnyProcessUsesIsRefused)
{
	// Path(100000, 7) is 100000 elements of value 7; the first is then set to a connection, so
	// that only the length is out of the ordinary.
	zt::Path endless(100000, 7);
	endless[0] = 0x10001;
	looper.dispatch(request(zt::CMD_SUBSCRIBE, zt::PERM_READ, endless));
	EXPECT_EQ(zt::getError(lastSent()), zt::ERR_BAD_ARGUMENT);
	EXPECT_TRUE(handler.listeners().empty());
	// Four elements are accepted, so the limit lies above that; the test fixes no exact value.
	looper.dispatch(request(zt::CMD_SUBSCRIBE, zt::PERM_READ, {0x10001, 3, 4, 5}));
	EXPECT_FALSE(zt::isError(lastSent()));
	EXPECT_EQ(handler.listeners().size(), 1u);
}

TEST_F(HandlerTest, UnknownPathsAreAnsweredNotDropped)
{
	message m = request(zt::CMD_GETOBJ, 0xffffffff);
	// No handler 9 is registered, so the looper itself has to answer, and the error names the path
	// asked for.
	m.insert_vector(zt::SYS_TO, zt::Path{9, 1});
	looper.dispatch(m);
	EXPECT_EQ(zt::getError(lastSent()), zt::ERR_NO_HANDLER);
	EXPECT_NE(zt::getErrorText(lastSent()).find("9,1"), std::string::npos);

	// Handler 5 exists but has nothing at 7 below it, which is a different way to the same error.
	m.insert_vector(zt::SYS_TO, zt::Path{5, 7});  // below handler 5
	looper.dispatch(m);
	EXPECT_EQ(zt::getError(lastSent()), zt::ERR_NO_HANDLER);
	EXPECT_NE(zt::getErrorText(lastSent()).find("5,7"), std::string::npos);

	// A path of any length is named by its first elements only.
	for (uint32_t first : {9u, 5u}) {
		// Each element prints as ten digits, the most a uint32_t can have, so the whole path
		// written out would run to over a megabyte.
		zt::Path endless(100000, 4000000000u);
		endless[0] = first;
		m.insert_vector(zt::SYS_TO, endless);
		looper.dispatch(m);
		std::string text = zt::getErrorText(lastSent());
		EXPECT_LT(text.size(), 400u) << first;
		// The expected ending is 15 characters long: a comma, ten digits, a comma and three dots.
		// Finding it at size() - 15 proves that the text stops right there.
		EXPECT_EQ(text.rfind(",4000000000,..."), text.size() - 15) << text;
	}
}

TEST_F(HandlerTest, ReplyCallbacksRunOnceWithTheReplyOrTheTimeOut)
{
	std::vector<message> got;
	message m;
	m.insert_vector(zt::SYS_TO, zt::Path{103, 15});
	// Both requests go to the same path with the same time-out of 500, so only the id can tell
	// which of them a reply belongs to.
	uint32_t answered = handler.sendMessage(
		m, [&](const message& r) { got.push_back(r); }, 500);
	uint32_t silent = handler.sendMessage(
		m, [&](const message& r) { got.push_back(r); }, 500);
	ASSERT_EQ(looper.sent.size(), 2u);
	EXPECT_TRUE(looper.sent[0].get<bool>(zt::SYS_WANTS_REPLY));
	EXPECT_EQ(looper.sent[0].get<std::vector<uint32_t>>(zt::SYS_SOURCE), zt::Path{5});

	message reply;
	reply.insert(zt::SYS_IS_REPLY, true);
	reply.insert(zt::SYS_REQID, answered);
	reply.insert_vector(zt::SYS_TO, zt::Path{5});
	looper.dispatch(reply);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_FALSE(zt::isError(got[0]));

	// One step short of the time-out nothing may happen yet; the next single step reaches 500.
	clock.advance(499);
	EXPECT_EQ(got.size(), 1u);
	clock.advance(1);
	// Two and not three: the answered request no longer has a time-out running, so only the silent
	// one is reported. Its callback gets a made-up error reply that carries its own id.
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(zt::getError(got[1]), zt::ERR_TIMEOUT);
	EXPECT_EQ(got[1].get<uint32_t>(zt::SYS_REQID), silent);

	// The id was used up by the first reply, so the same message again must not run the callback a
	// second time.
	looper.dispatch(reply);  // a late reply finds nobody waiting
	clock.advance(10000);
	EXPECT_EQ(got.size(), 2u);
}

TEST_F(HandlerTest, DeferredRepliesAreSentByTheHandlerLater)
{
	struct Later : zt::Handler {
		message held;
		message cmdGet(const message& r) override
		{
			// The request is copied because the later reply needs its source and id, long after
			// this call has returned.
			held = r;
			// Tells the dispatcher to send nothing now. An empty message would instead go out as a
			// successful reply.
			return noReply();
		}
	} later;
	looper.addHandler(8, &later);
	message m = request(zt::CMD_GET, zt::PERM_READ);
	m.insert_vector(zt::SYS_TO, zt::Path{8});
	looper.dispatch(m);
	EXPECT_TRUE(looper.sent.empty());
	// The held request supplies the destination and the id 77, so the late reply looks to its
	// receiver like an immediate one.
	later.replyMessage(later.held, zt::failedMsg("done late"));
	ASSERT_EQ(looper.sent.size(), 1u);
	EXPECT_EQ(zt::getErrorText(lastSent()), "done late");
	EXPECT_EQ(lastSent().get<uint32_t>(zt::SYS_REQID), 77u);
}

TEST(ErrorReplies, FailedAndErrorMessagesReadBack)
{
	// An error without text is still an error: the test goes by the code and not by the wording.
	EXPECT_TRUE(zt::isError(zt::failedMsg("")));
	EXPECT_EQ(zt::getError(zt::failedMsg("x")), zt::ERR_FAILED);
	message e = zt::errorMsg(zt::ERR_NOT_FOUND, "gone");
	EXPECT_EQ(zt::getError(e), zt::ERR_NOT_FOUND);
	EXPECT_EQ(zt::getErrorText(e), "gone");
	EXPECT_FALSE(zt::isError(message()));
}

}  // namespace

namespace {

// A handler that numbers its requests itself and keeps every reply it gets.
class SelfMatching : public zt::Handler {
public:
	// With matches false the class differs in nothing but its answer to matchesOwnReplies(), so a
	// test can pin the delivery on that answer.
	explicit SelfMatching(bool matches) : matches_(matches) {}
	bool matchesOwnReplies() const override { return matches_; }
	// Overrides handle() itself, so whatever the looper passes on is recorded as it came, before
	// any sorting by command.
	void handle(const message& m) override { got.push_back(m); }
	std::vector<message> got;

private:
	bool matches_;
};

message peerReply(uint32_t id, zt::Path to, uint32_t from)
{
	message r;
	r.insert(zt::SYS_IS_REPLY, true);
	r.insert(zt::SYS_REQID, id);
	r.insert_vector(zt::SYS_TO, to);
	r.insert_vector(zt::SYS_SOURCE, zt::Path{from});
	// No rights at all: delivery of a reply must not depend on the sender's bits.
	r.insert(zt::SYS_PERMISSIONS, 0u);
	return r;
}

TEST_F(HandlerTest, OnlyAHandlerThatMatchesItsOwnRepliesGetsPeersUnmatchedOnes)
{
	SelfMatching matching(true), plain(false);
	looper.addHandler(7, &matching);
	looper.addHandler(8, &plain);
	// The id 5 is chosen by the handler and no callback is registered, so for the looper the reply
	// below is unmatched.
	message numbered;
	numbered.insert_vector(zt::SYS_TO, zt::Path{20, 1});
	numbered.insert(zt::SYS_REQID, 5u);
	numbered.insert(zt::SYS_WANTS_REPLY, true);
	matching.sendNumberedRequest(numbered);
	EXPECT_EQ(lastSent().get<uint32_t>(zt::SYS_REQID), 5u) << "the handler's own id goes out";
	EXPECT_EQ(lastSent().get<std::vector<uint32_t>>(zt::SYS_SOURCE), (zt::Path{7}));

	// Two replies alike but for their destination: the handler at 7 matches its own and gets one,
	// the handler at 8 does not and gets nothing.
	looper.dispatch(peerReply(5, {7}, 20));
	looper.dispatch(peerReply(5, {8}, 20));
	EXPECT_EQ(matching.got.size(), 1u);
	EXPECT_TRUE(plain.got.empty()) << "a late or forged reply goes nowhere";
}

TEST_F(HandlerTest, APendingRequestTakesOnlyRepliesAddressedToItsHandler)
{
	SelfMatching matching(true);
	looper.addHandler(7, &matching);
	int answers = 0;
	message ask;
	ask.insert_vector(zt::SYS_TO, zt::Path{20, 1});
	// The request is pending for handler 5 under an id that sendMessage picked.
	uint32_t id = handler.sendMessage(ask, [&](const message&) { answers++; });

	// The id alone must not settle the request: addressed to 7, the reply goes to that handler as
	// an unmatched one, and the request of handler 5 stays open.
	looper.dispatch(peerReply(id, {7}, 20));  // the same id, for the other handler
	EXPECT_EQ(answers, 0);
	EXPECT_EQ(matching.got.size(), 1u);
	// Still pending after the stray reply, the request now takes the one that is addressed to its
	// own handler.
	looper.dispatch(peerReply(id, {5}, 20));
	EXPECT_EQ(answers, 1);
}

}  // namespace
