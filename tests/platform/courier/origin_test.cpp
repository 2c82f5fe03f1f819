// The sender's permission bits, and where a looper takes replies and
// notifications from: a reply only from the
// connection its request went to, a notification only from a connection the
// receiving handler subscribed to, and a mirror's change only from the
// mirrored handler. The broker is replaced by a looper that records what it sends.
#include <gtest/gtest.h>

#include <optional>

#include "platform/courier/clock.h"
#include "platform/courier/map_mirror.h"
#include "platform/courier/origin.h"
#include "platform/courier/remote_object.h"
#include "tests/support/recording_looper.h"

namespace {

using wardex::test::RecordingLooper;
using zt::message;
using zt::Path;

// A connection that no test sends a request or subscription to. The looper judges a source path by
// its first element, so a path that begins with this id stays foreign even when the genuine path
// follows it.
constexpr uint32_t kForger = 0x10007;

// A message as the broker delivers it from source; unstamped, as a message
// that never crossed from a peer (made in this process, or by the broker).
message delivered(message m, const Path& to, const Path& source, bool stamped = true)
{
	m.insert_vector(zt::SYS_TO, to);
	m.insert_vector(zt::SYS_SOURCE, source);
	if (stamped) {
		// Full rights are stamped on purpose: when a test message is refused, the reason is where
		// it came from and not a lack of permission.
		m.insert(zt::SYS_PERMISSIONS, zt::PERM_ALL);
		m.insert(zt::SYS_USER, std::string("admin"));
	}
	return m;
}

message replyTo(const message& request, const Path& source, bool stamped = true, message body = {})
{
	// The id, the command and the address are all copied from the request, which leaves the source
	// and the stamp as the only things a test varies. The request must be one recorded in
	// looper.sent, since its id and return path are read from there.
	body.insert(zt::SYS_IS_REPLY, true);
	body.insert(zt::SYS_REQID, request.get<uint32_t>(zt::SYS_REQID));
	body.insert(zt::SYS_COMMAND, request.get<uint32_t>(zt::SYS_COMMAND));
	return delivered(body, request.get<std::vector<uint32_t>>(zt::SYS_SOURCE), source, stamped);
}

TEST(SenderBits, AreTheStampOrEveryBitForAMessageMadeInProcess)
{
	// A stamp of 0 and a missing stamp must not be confused: the first grants nothing, the second
	// stands for a message made in this process and gives every bit.
	struct Case {
		const char* what;
		std::optional<uint32_t> stamp;
		uint32_t bits;
	};
	const Case cases[] = {
		{"unstamped", std::nullopt, zt::PERM_ALL},
		{"stamped read", zt::PERM_READ, zt::PERM_READ},
		{"stamped none", 0u, 0u},
	};
	for (const Case& c : cases) {
		message m;
		if (c.stamp)
			m.insert(zt::SYS_PERMISSIONS, *c.stamp);
		EXPECT_EQ(zt::senderBits(m), c.bits) << c.what;
	}
}

message notification(const Path& to, const Path& source, bool stamped = true, message body = {})
{
	body.insert(zt::SYS_COMMAND, zt::CMD_NOTIFY);
	return delivered(body, to, source, stamped);
}

// The same builder serves for ending a subscription. The path must then be the one that was
// subscribed to.
message subscription(const Path& remote, uint32_t command = zt::CMD_SUBSCRIBE)
{
	message m;
	m.insert_vector(zt::SYS_TO, remote);
	m.insert(zt::SYS_COMMAND, command);
	return m;
}

struct Counter : zt::Handler {
	int notes = 0;
	void handleNotify(const message&) override { notes++; }
};

class OriginTest : public ::testing::Test {
protected:
	// Members are destroyed in reverse order, so the handler goes while the looper and the clock
	// still exist.
	zt::ManualClock clock;
	RecordingLooper looper;
	Counter handler;
	void SetUp() override { looper.addHandler(6, &handler); }

	// The last request sent to remote with command.
	message lastSent(const Path& remote, uint32_t command)
	{
		// Searched from the end, because a test may have sent the same command to the same path
		// before.
		for (auto it = looper.sent.rbegin(); it != looper.sent.rend(); ++it)
			if (it->get<std::vector<uint32_t>>(zt::SYS_TO) == remote && it->get<uint32_t>(zt::SYS_COMMAND) == command)
				return *it;
		// The failure is recorded but the test goes on with an empty message, so further failures
		// after this one are likely just its result.
		ADD_FAILURE() << "nothing sent to that path with that command";
		return {};
	}
};

TEST_F(OriginTest, RepliesAreTakenOnlyFromTheConnectionAsked)
{
	struct Case {
		const char* from;
		Path source;
		bool stamped;
		bool taken;
	};
	const Case cases[] = {
		{"the handler asked", {103, 15}, true, true},
		{"the looper of its process", {103}, true, true},
		{"a client that guessed the id", {kForger}, true, false},
		{"a client that named the handler asked", {kForger, 103, 15}, true, false},
		{"another served process", {104, 15}, true, false},
		{"a peer without a source", {}, true, false},
		{"the broker", {zt::BUS_BROKER}, false, true},
		{"this process itself", {}, false, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.from);
		// The callback below refers to got, which lives for one pass only. Each case must
		// therefore end with its request answered, which is why refused cases get a genuine reply
		// as well.
		std::vector<message> got;
		message ask;
		ask.insert_vector(zt::SYS_TO, Path{103, 15});
		ask.insert(zt::SYS_COMMAND, zt::CMD_GET);
		handler.sendMessage(
			ask, [&](const message& r) { got.push_back(r); }, 1000);
		message request = looper.sent.back();
		message candidate;
		// Field 1 marks the reply under test. The genuine reply has no such field, so the check on
		// got[0] tells which of the two was delivered.
		candidate.insert(1, std::string("candidate"));
		looper.dispatch(replyTo(request, c.source, c.stamped, candidate));
		EXPECT_EQ(got.size(), c.taken ? 1u : 0u);
		if (!c.taken) {
			// The request still waits for its genuine reply.
			looper.dispatch(replyTo(request, {103, 15}));
			ASSERT_EQ(got.size(), 1u);
			EXPECT_FALSE(got[0].has(1));
		}
	}
}

TEST_F(OriginTest, NotificationsAreTakenOnlyFromSubscribedConnections)
{
	Counter other;
	looper.addHandler(7, &other);
	// Without this subscription every stamped case in the table would be refused. It is made for
	// handler 6 only, so handler 7 gets nothing even from the same connection.
	handler.sendMessage(subscription({20, 8}));
	struct Case {
		const char* what;
		Path to;
		Path source;
		bool stamped;
		int handlerNotes;
	};
	// The match is on the connection: {20, 9} passes because it starts with 20 like the subscribed
	// path, while {kForger, 20, 8} does not. A message without a stamp needs no subscription.
	const Case cases[] = {
		{"from the subscribed handler", {6}, {20, 8}, true, 1},
		{"from another handler of its process", {6}, {20, 9}, true, 1},
		{"from a client", {6}, {kForger}, true, 0},
		{"from a client naming the subscribed path", {6}, {kForger, 20, 8}, true, 0},
		{"to a handler that did not subscribe", {7}, {20, 8}, true, 0},
		{"from this process itself", {6}, {}, false, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		handler.notes = 0;
		looper.dispatch(notification(c.to, c.source, c.stamped));
		EXPECT_EQ(handler.notes, c.handlerNotes);
		EXPECT_EQ(other.notes, 0);
	}

	handler.sendMessage(subscription({20, 8}, zt::CMD_UNSUBSCRIBE));
	handler.notes = 0;
	looper.dispatch(notification({6}, {20, 8}));
	EXPECT_EQ(handler.notes, 0) << "an ended subscription lets nothing in";
}

TEST_F(OriginTest, APeersReplyThatNobodyAwaitsReachesNoHandler)
{
	struct Replies : zt::Handler {
		int replies = 0;
		void handleReply(const message&) override { replies++; }
	} watcher;
	looper.addHandler(8, &watcher);
	message stray;
	stray.insert(zt::SYS_IS_REPLY, true);
	// An id that no request in this test used, so no waiting callback can claim the reply. What is
	// left is whether handleReply may see it, and that depends on the stamp alone.
	stray.insert(zt::SYS_REQID, 4242u);
	looper.dispatch(delivered(stray, {8}, {kForger}));
	EXPECT_EQ(watcher.replies, 0);
	looper.dispatch(delivered(stray, {8}, {}, false));
	EXPECT_EQ(watcher.replies, 1) << "one made in this process still arrives";
}

TEST_F(OriginTest, AMirrorAppliesOnlyTheMirroredHandlersChanges)
{
	const Path remote{20, 8};
	zt::AMapMirror mirror(remote);
	looper.addHandler(9, &mirror);
	mirror.start();
	// The subscription and the get-all are both answered before the mirror is expected to be
	// ready. The get-all reply has no items, so an entry found later can only come from a
	// notification.
	looper.dispatch(replyTo(lastSent(remote, zt::CMD_SUBSCRIBE), remote));
	looper.dispatch(replyTo(lastSent(remote, zt::CMD_GETALL), remote));
	ASSERT_TRUE(mirror.isReady());

	// Each notification carries an item with its own id, so the entries in the mirror show exactly
	// which notifications were applied.
	auto change = [](uint32_t id) {
		message item;
		item.insert(zt::OBJ_ID, id);
		message n;
		n.insert_vector(zt::OBJ_ITEMS, std::vector<message>{item});
		return n;
	};
	// The same connection as the remote, but another handler of it.
	looper.dispatch(notification({9}, {20, 9}, true, change(1)));
	looper.dispatch(notification({9}, {kForger}, true, change(2)));
	looper.dispatch(notification({9}, remote, true, change(3)));
	// The mirror is stricter than the looper: {20, 9} shares the subscribed connection and would
	// pass there, yet its change must not be applied, since only handler {20, 8} is mirrored.
	EXPECT_EQ(mirror.entry(1), nullptr);
	EXPECT_EQ(mirror.entry(2), nullptr);
	EXPECT_NE(mirror.entry(3), nullptr);
}

TEST_F(OriginTest, AWatchedObjectAsksAgainOnlyWhenItsOwnPathNotifies)
{
	const Path remote{20, 8};
	message ask;
	ask.insert_vector(zt::SYS_TO, remote);
	ask.insert(zt::SYS_COMMAND, zt::CMD_GET);
	zt::RemoteObject watched(ask, zt::RemoteObject::MODE_WATCH, {});
	// Counts every get sent so far, so the test compares running totals: one from creating the
	// watched object, a second only after its own path has notified.
	auto fetches = [&] {
		size_t n = 0;
		for (const message& m : looper.sent)
			n += m.get<uint32_t>(zt::SYS_COMMAND) == zt::CMD_GET;
		return n;
	};
	ASSERT_EQ(fetches(), 1u);
	// The object has a handler number of its own, and notifications must be addressed to it to
	// arrive.
	Path local{watched.number()};
	looper.dispatch(notification(local, {20, 9}));
	looper.dispatch(notification(local, {kForger}));
	EXPECT_EQ(fetches(), 1u);
	looper.dispatch(notification(local, remote));
	EXPECT_EQ(fetches(), 2u);
}

}  // namespace
