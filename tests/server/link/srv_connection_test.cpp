// The server's own connection on a looper that records what leaves: requests
// leave from handler 7 with the channel's ids, replies addressed to handler 7
// reach the channel and no one else, and the looper's own requests keep
// theirs even when the ids coincide.
#include "server/link/srv_connection.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/link/request_channel.h"
#include "tests/server/link/fake_connection.h"
#include "tests/support/recording_looper.h"

namespace {

using wardex::test::FakeConnection;
using wardex::test::kPeer;
using wardex::test::RecordingLooper;
using zt::message;

message getAll(const zt::Path& to)
{
	message m;
	m.insert_vector(zt::SYS_TO, to);
	m.insert(zt::SYS_COMMAND, zt::CMD_GETALL);
	return m;
}

// A reply as the broker delivers it: addressed to the asking handler.
message replyTo(const message& request, uint32_t tag, uint32_t from = kPeer)
{
	// The tag goes into field 1, where the callbacks read it back to tell which reply they were
	// given.
	message m;
	m.insert(1, tag);
	message reply = FakeConnection::answer(request, m, from);
	// The request's sender path becomes the reply's address. For a request from the channel that
	// path starts with handler 7, which is how the looper finds the inbox.
	reply.insert_vector(zt::SYS_TO, request.get<std::vector<uint32_t>>(zt::SYS_SOURCE));
	return reply;
}

// Members are destroyed in reverse order, so the channel goes first, then the connection, then the
// looper that its inbox is registered with.
class SrvConnectionTest : public ::testing::Test {
protected:
	RecordingLooper looper;
	ref<SrvConnection> connection = new SrvConnection(looper);
	ref<RequestChannel> channel = new RequestChannel(connection);
};

TEST_F(SrvConnectionTest, RequestsLeaveFromHandler7WithTheChannelsIds)
{
	EXPECT_EQ(looper.findHandler(HANDLER_REPLIES), &connection->inbox());
	EXPECT_EQ(connection->logPrefix(), "SrvConnection: ");
	ref<PendingRequest> pending = channel->sendRequest(
		getAll({kPeer, 1}), [](const message&) {}, 0);
	ASSERT_EQ(looper.sent.size(), 1u);
	const message& sent = looper.sent[0];
	// getAll sets no sender, so this path comes from the connection.
	EXPECT_EQ(sent.get<std::vector<uint32_t>>(zt::SYS_SOURCE), (zt::Path{HANDLER_REPLIES}));
	EXPECT_EQ(sent.get<uint32_t>(zt::SYS_REQID), pending->key());
	EXPECT_TRUE(sent.get<bool>(zt::SYS_WANTS_REPLY));
}

TEST_F(SrvConnectionTest, RepliesToHandler7ReachTheChannelFromThePeerAskedOnly)
{
	std::vector<uint32_t> got;
	ref<PendingRequest> pending = channel->sendRequest(
		getAll({kPeer, 1}), [&](const message& m) { got.push_back(m.get<uint32_t>(1)); }, 0);
	const message sent = looper.sent.back();
	// The id and the address are right and only the sender differs from the peer asked. The
	// request has to stay pending for the genuine reply below.
	looper.dispatch(replyTo(sent, 1, 0x10009));  // forged: another connection
	EXPECT_TRUE(got.empty());
	looper.dispatch(replyTo(sent, 2));
	EXPECT_EQ(got, (std::vector<uint32_t>{2}));
}

TEST_F(SrvConnectionTest, TheLoopersOwnRequestsAndTheChannelsDoNotTakeEachOthersReplies)
{
	// Both sides number from 1 towards the same peer.
	zt::Handler other;
	looper.addHandler(40, &other);
	std::vector<uint32_t> toOther, toChannel;
	uint32_t otherId = other.sendMessage(getAll({kPeer, 1}),
		[&](const message& m) { toOther.push_back(m.get<uint32_t>(1)); });
	// A copy, because the next request is appended to looper.sent and a reference into it might
	// not survive that.
	const message otherRequest = looper.sent.back();
	ref<PendingRequest> pending = channel->sendRequest(
		getAll({kPeer, 1}), [&](const message& m) { toChannel.push_back(m.get<uint32_t>(1)); }, 0);
	const message channelRequest = looper.sent.back();
	// The rest of the test means something only if both ids are equal. Then nothing but the
	// address, handler 40 or handler 7, can tell the replies apart.
	ASSERT_EQ(pending->key(), otherId);

	// The later request is answered first, so the order of sending cannot be what pairs replies
	// with requests.
	looper.dispatch(replyTo(channelRequest, 7));
	EXPECT_EQ(toChannel, (std::vector<uint32_t>{7}));
	EXPECT_TRUE(toOther.empty());
	looper.dispatch(replyTo(otherRequest, 8));
	EXPECT_EQ(toOther, (std::vector<uint32_t>{8}));
	EXPECT_EQ(toChannel, (std::vector<uint32_t>{7}));
}

TEST_F(SrvConnectionTest, ARequestMayNameAListenerBelowHandler7AsItsSender)
{
	struct Case {
		zt::Path source, sent;
	};
	// A path that does not start at the inbox is taken as below it: a
	// management connection's listener, and the senders behind it.
	const Case cases[] = {
		{{HANDLER_REPLIES, 1001}, {HANDLER_REPLIES, 1001}},
		{{1001, 1002, 0x10005}, {HANDLER_REPLIES, 1001, 1002, 0x10005}},
		{{}, {HANDLER_REPLIES}},
	};
	for (const Case& c : cases) {
		message m = getAll({kPeer, 1});
		// An empty path stands for a message that has no sender field at all, rather than one with
		// an empty list in it.
		if (!c.source.empty())
			m.insert_vector(zt::SYS_SOURCE, c.source);
		// Without a callback nothing is recorded, so the message can go out and be looked at
		// without an answer.
		ref<PendingRequest> none = channel->sendRequest(m, {}, 0);
		EXPECT_EQ(looper.sent.back().get<std::vector<uint32_t>>(zt::SYS_SOURCE), c.sent);
	}
}

TEST_F(SrvConnectionTest, NotificationsOfASubscriptionReachTheListenerItNamed)
{
	std::vector<message> heard;
	ref<PendingRequest> listener = channel->addListener([&](const message& m) { heard.push_back(m); });
	message subscribe;
	subscribe.insert_vector(zt::SYS_TO, zt::Path{kPeer, 8});
	subscribe.insert(zt::SYS_COMMAND, zt::CMD_SUBSCRIBE);
	// The sender path goes on below handler 7 to the listener's number, so what the peer sends
	// back to that path ends at the listener and not at the callback of the subscribe request.
	subscribe.insert_vector(zt::SYS_SOURCE, zt::Path{HANDLER_REPLIES, listener->key()});
	ref<PendingRequest> pending = channel->sendRequest(
		subscribe, [](const message&) {}, 0);

	// Both notifications are alike apart from the connection they come from. Each has full
	// permissions, so the second is held back for its sender alone.
	for (uint32_t from : {kPeer, 0x10009u}) {
		message note;
		note.insert_vector(zt::SYS_TO, zt::Path{HANDLER_REPLIES, listener->key()});
		note.insert_vector(zt::SYS_SOURCE, zt::Path{from, 8});
		note.insert(zt::SYS_COMMAND, zt::CMD_NOTIFY);
		note.insert(zt::SYS_PERMISSIONS, zt::PERM_ALL);
		looper.dispatch(note);
	}
	ASSERT_EQ(heard.size(), 1u) << "only the subscribed peer's notification";
	// The leading handler 7 has been taken off on the way, so the listener finds its own number
	// first in the path.
	EXPECT_EQ(heard[0].get<std::vector<uint32_t>>(zt::SYS_TO), (zt::Path{listener->key()}));
}

TEST_F(SrvConnectionTest, TheInboxLeavesTheLooperWithTheConnection)
{
	// The channel is let go before the connection it was built on, the same order in which the
	// fixture would destroy them.
	channel = nullptr;
	connection = nullptr;
	EXPECT_EQ(looper.findHandler(HANDLER_REPLIES), nullptr);
}

}  // namespace
