// Routing: path consumption, sender paths, identity stamps, the broker's own
// commands, unserved paths and departure notices.
#include <unistd.h>

#include "platform/courierd/users.h"
#include "tests/platform/courierd/broker_harness.h"
#include "tests/support/addresses.h"

namespace courierd::testing {
namespace {

using wardex::test::TestRoot;

// Runs a broker on a thread of the test with two connections to it: a client that serves nothing
// and a server that serves 103 and 104. The tests send a message from one side and examine it as
// it arrives at the other, where the broker has taken the first number off the path, put the
// sender's number in front of the source and written the identity fields. Messages queue on each
// connection, so a test must read the ones it expects before it looks for the next. The remaining
// tests cover what the broker answers, drops or announces itself.
class BrokerRouting : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(broker.error(), "");
		// The client asks for PERM_READ only, so that its permission stamp differs from the
		// server's 0xffffffff.
		client = greeted(broker, {}, zt::PERM_READ);
		server = greeted(broker, {103, 104});
		ASSERT_TRUE(client && server);
	}
	// The order of these members matters: the broker is built on the root, and destruction runs
	// backwards, so the peers go first, then the broker, then its root.
	TestRoot root;
	BrokerThread broker{root};
	std::unique_ptr<BusPeer> client, server;
};

TEST_F(BrokerRouting, ConsumesThePathAndPrependsTheSender)
{
	struct Case {
		const char* name;
		Path to;
		std::optional<Path> source;  // as the client sends it
		Path arrivesTo;
		Path arrivesFrom;
	};
	const uint32_t me = zt::BUS_FIRST_CLIENT_NUMBER;
	// An absent source and an empty one must give the same result, the sender's number alone. In
	// the last case {103, 15} with source {7, 9} arrives as {15} from {me, 7, 9}: one number
	// leaves the front of the path and one joins the front of the source.
	const Case cases[] = {
		{"deeper path, no source", {103, 15, 2}, std::nullopt, {15, 2}, {me}},
		{"second served number", {104}, Path{}, {}, {me}},
		{"source of the client's own handler", {103, 15}, Path{7, 9}, {15}, {me, 7, 9}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		auto m = to(c.to, zt::CMD_GETOBJ);
		if (c.source)
			m.insert_vector(zt::SYS_SOURCE, *c.source);
		m.insert(zt::OBJ_NAME, "r1");
		ASSERT_TRUE(client->send(m));
		auto got = server->receive();
		ASSERT_TRUE(got) << server->error();
		EXPECT_EQ(got->get<Path>(zt::SYS_TO), c.arrivesTo);
		EXPECT_EQ(got->get<Path>(zt::SYS_SOURCE), c.arrivesFrom);
		EXPECT_EQ(got->get<uint32_t>(zt::SYS_COMMAND), zt::CMD_GETOBJ);
		// A field that is not about routing has to pass unchanged.
		EXPECT_EQ(got->get<std::string>(zt::OBJ_NAME), "r1");
	}
}

TEST_F(BrokerRouting, AReplyAlongTheSourcePathComesBack)
{
	// The 7 stands for a handler inside the client. The server sees the source {me, 7} and uses it
	// as the path of its reply; the broker consumes "me", and {7} is left to lead the reply to
	// that handler.
	auto request = to({103, 15}, zt::CMD_GET, true, 77);
	request.insert_vector(zt::SYS_SOURCE, Path{7});
	ASSERT_TRUE(client->send(request));
	auto got = server->receive();
	ASSERT_TRUE(got);

	zt::message reply;
	reply.insert_vector(zt::SYS_TO, got->get<Path>(zt::SYS_SOURCE));
	reply.insert_vector(zt::SYS_SOURCE, Path{15});
	reply.insert(zt::SYS_IS_REPLY, true);
	reply.insert(zt::SYS_REQID, got->get<uint32_t>(zt::SYS_REQID));
	ASSERT_TRUE(server->send(reply));
	auto back = client->receive();
	ASSERT_TRUE(back) << client->error();
	EXPECT_EQ(back->get<Path>(zt::SYS_TO), Path{7});
	// The server gave {15} as its source, and the broker put the server's own number in front.
	EXPECT_EQ(back->get<Path>(zt::SYS_SOURCE), (Path{103, 15}));
	EXPECT_EQ(back->get<uint32_t>(zt::SYS_REQID), 77u);
	// The reply carries the server's identity, not the client's.
	EXPECT_EQ(back->get<uint32_t>(zt::SYS_PERMISSIONS), 0xffffffffu);
}

// When a request that awaits a reply goes to a number other than the server's first, the broker
// adds BUS_VIA with that number. The server copies the field into its reply, and the broker then
// uses it as the sender's number in place of the first one.
TEST_F(BrokerRouting, AReplyComesBackFromTheNumberTheRequestWentTo)
{
	struct Case {
		const char* name;
		uint32_t sentTo;
		std::optional<uint32_t> replyVia;  // what the server's reply claims; nullopt: copied from the request
		uint32_t repliedFrom;
	};
	// In the last case the server claims 999, which it does not serve, so the broker falls back to
	// its first number, 103.
	const Case cases[] = {
		{"first served number", 103, std::nullopt, 103},
		{"second served number", 104, std::nullopt, 104},
		{"a number the server does not serve", 103, 999u, 103},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(client->send(to({c.sentTo, 15}, zt::CMD_GET, true, 5)));
		auto got = server->receive();
		ASSERT_TRUE(got) << server->error();
		// A request to 103 carries no BUS_VIA, since a reply comes from the first number anyway.
		EXPECT_EQ(got->has(zt::BUS_VIA), c.sentTo != 103);

		zt::message reply;
		reply.insert_vector(zt::SYS_TO, got->get<Path>(zt::SYS_SOURCE));
		reply.insert(zt::SYS_IS_REPLY, true);
		reply.insert(zt::SYS_REQID, got->get<uint32_t>(zt::SYS_REQID));
		if (c.replyVia)
			reply.insert(zt::BUS_VIA, *c.replyVia);
		else if (got->has(zt::BUS_VIA))
			reply.insert(zt::BUS_VIA, got->get<uint32_t>(zt::BUS_VIA));
		ASSERT_TRUE(server->send(reply));
		auto back = client->receive();
		ASSERT_TRUE(back) << client->error();
		EXPECT_EQ(back->get<Path>(zt::SYS_SOURCE), Path{c.repliedFrom});
		// The field is only between the broker and the server; the requester must not see it.
		EXPECT_FALSE(back->has(zt::BUS_VIA));
	}
	// A client cannot borrow a served number by claiming it on a request.
	auto claimed = to({103}, zt::CMD_GET, true, 6);
	// 104 belongs to the server. The broker must ignore the claim for the source and also remove
	// the field, or the server would take it for the broker's own.
	claimed.insert(zt::BUS_VIA, 104u);
	ASSERT_TRUE(client->send(claimed));
	auto got = server->receive();
	ASSERT_TRUE(got);
	EXPECT_EQ(got->get<Path>(zt::SYS_SOURCE), Path{zt::BUS_FIRST_CLIENT_NUMBER});
	EXPECT_FALSE(got->has(zt::BUS_VIA));
}

TEST_F(BrokerRouting, StampsTheSendersIdentityOverForgedFields)
{
	auto m = to({103}, zt::CMD_SETOBJ);
	m.insert(zt::SYS_USER, "admin");
	m.insert(zt::SYS_PERMISSIONS, 0xffffffffu);
	zt::Addr6 forged;
	// One byte is enough to make this address differ from the ::1 that the broker stamps on the
	// client's messages.
	forged.bytes[0] = 0x20;
	m.insert(zt::SYS_SENDER_ADDR, forged);
	ASSERT_TRUE(client->send(m));
	auto got = server->receive();
	ASSERT_TRUE(got);
	// The name comes from the user who made the connection, here the test's own, whatever the
	// message says.
	EXPECT_EQ(got->get<std::string>(zt::SYS_USER), userName(::geteuid()));
	EXPECT_EQ(got->get<uint32_t>(zt::SYS_PERMISSIONS), zt::PERM_READ);  // what the client asked for
	EXPECT_EQ(got->get<zt::Addr6>(zt::SYS_SENDER_ADDR), wardex::test::ip6("::1"));

	// Stamped also when the client sent none.
	ASSERT_TRUE(client->send(to({103}, zt::CMD_GETOBJ)));
	got = server->receive();
	ASSERT_TRUE(got);
	EXPECT_EQ(got->get<uint32_t>(zt::SYS_PERMISSIONS), zt::PERM_READ);
	EXPECT_EQ(got->get<zt::Addr6>(zt::SYS_SENDER_ADDR), wardex::test::ip6("::1"));
}

TEST_F(BrokerRouting, EachFrameOfOneSenderGetsItsOwnStamps)
{
	// Frames whose stamps stay the same, then change one thing at a time,
	// with other senders' frames in between as in a walk's requests and
	// replies: each must arrive with the stamps of its own sender and path.
	auto other = greeted(broker, {}, zt::PERM_WRITE);
	ASSERT_TRUE(other);
	const uint32_t me = client->number(), them = other->number();
	// With 103 in front this makes 21 numbers, and 20 of them are left on arrival.
	Path longPath = {103};
	for (uint32_t i = 1; i <= 20; i++)
		longPath.push_back(i);
	BusPeer* const fromClient = client.get();
	BusPeer* const fromServer = server.get();
	struct Case {
		const char* what;
		BusPeer* sender;
		Path to;
		std::optional<Path> source;
		bool awaits;
		Path arrivesFrom;
		// The permissions with which the sender greeted, expected on every frame of that sender.
		uint32_t bits;
		std::optional<uint32_t> via;
	};
	// The order of the rows is part of the test, as each is judged against the frames sent before
	// it on the same connections. Rows that repeat a frame or change one thing would show a stamp
	// wrongly carried over from an earlier one. BUS_VIA, for example, is expected for {104, 14}
	// when a reply is awaited but must be gone in the next row, which differs only in awaiting
	// none.
	const Case cases[] = {
		{"a first request", fromClient, {103, 15}, std::nullopt, true, {me}, zt::PERM_READ, std::nullopt},
		{"the same request again", fromClient, {103, 15}, std::nullopt, true, {me}, zt::PERM_READ, std::nullopt},
		{"the server's answer", fromServer, {me}, Path{15}, false, {103, 15}, 0xffffffff, std::nullopt},
		{"the request after it", fromClient, {103, 15}, std::nullopt, true, {me}, zt::PERM_READ, std::nullopt},
		{"the server's next answer", fromServer, {me}, Path{15}, false, {103, 15}, 0xffffffff, std::nullopt},
		{"another path", fromClient, {103, 14}, std::nullopt, true, {me}, zt::PERM_READ, std::nullopt},
		{"a source of its own", fromClient, {103, 14}, Path{7}, true, {me, 7}, zt::PERM_READ, std::nullopt},
		{"another source", fromClient, {103, 14}, Path{8}, true, {me, 8}, zt::PERM_READ, std::nullopt},
		{"an empty source", fromClient, {103, 14}, Path{}, true, {me}, zt::PERM_READ, std::nullopt},
		{"a path too long to keep", fromClient, longPath, Path{8}, true, {me, 8}, zt::PERM_READ, std::nullopt},
		{"through the second number", fromClient, {104, 14}, Path{8}, true, {me, 8}, zt::PERM_READ, 104u},
		{"awaiting no reply", fromClient, {104, 14}, Path{8}, false, {me, 8}, zt::PERM_READ, std::nullopt},
		{"another sender, the same frame", other.get(), {104, 14}, Path{8}, false, {them, 8}, zt::PERM_WRITE,
			std::nullopt},
		{"the first sender again", fromClient, {104, 14}, Path{8}, false, {me, 8}, zt::PERM_READ, std::nullopt},
	};
	uint32_t frame = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto m = to(c.to, zt::CMD_GETOBJ, c.awaits, 1);
		if (c.source)
			m.insert_vector(zt::SYS_SOURCE, *c.source);
		// A fresh number in each frame proves that the frame received is the one just sent.
		m.insert(zt::OBJ_ID, ++frame);
		ASSERT_TRUE(c.sender->send(m));
		// Only the server's frames go to the client; those of both the client and the third
		// connection go to the server.
		BusPeer* receiver = c.sender == fromServer ? fromClient : fromServer;
		auto got = receiver->receive();
		ASSERT_TRUE(got) << receiver->error();
		EXPECT_EQ(got->get<Path>(zt::SYS_TO), Path(c.to.begin() + 1, c.to.end()));
		EXPECT_EQ(got->get<Path>(zt::SYS_SOURCE), c.arrivesFrom);
		EXPECT_EQ(got->get<uint32_t>(zt::SYS_PERMISSIONS), c.bits);
		EXPECT_EQ(got->get<uint32_t>(zt::OBJ_ID), frame);
		EXPECT_EQ(got->has(zt::BUS_VIA), c.via.has_value());
		// An absent field reads as 0 on both sides of this comparison.
		EXPECT_EQ(got->get<uint32_t>(zt::BUS_VIA, 0), c.via.value_or(0));
	}
}

TEST_F(BrokerRouting, ReachesAClientByItsConnectionNumber)
{
	// The client serves no number, yet its connection number works as the first step of a path.
	// This is also how replies find their way back to it.
	ASSERT_TRUE(server->send(to({client->number(), 3}, zt::CMD_NOTIFY)));
	auto got = client->receive();
	ASSERT_TRUE(got) << client->error();
	EXPECT_EQ(got->get<Path>(zt::SYS_TO), Path{3});
	EXPECT_EQ(got->get<Path>(zt::SYS_SOURCE), Path{103});
}

TEST_F(BrokerRouting, KeepsTheOrderOfOneSender)
{
	// All the frames are sent before the first is read, so they pile up on the way. The counter in
	// OBJ_ID then reveals a lost, doubled or overtaken frame.
	constexpr uint32_t kCount = 500;
	for (uint32_t i = 0; i < kCount; i++) {
		auto m = to({103}, zt::CMD_NOTIFY);
		m.insert(zt::OBJ_ID, i);
		ASSERT_TRUE(client->send(m));
	}
	for (uint32_t i = 0; i < kCount; i++) {
		auto got = server->receive();
		ASSERT_TRUE(got) << server->error();
		ASSERT_EQ(got->get<uint32_t>(zt::OBJ_ID), i);
	}
}

// A request without a path, with an empty one, or with one that is no list
// of numbers goes nowhere, and its sender hears so at once instead of
// waiting out its time-out; a message that waits for nothing is dropped.
TEST_F(BrokerRouting, AnswersARequestWithoutAPathWithAnError)
{
	// Built by hand to leave SYS_TO out altogether, which differs from the empty list in the
	// second request.
	zt::message noPath;
	noPath.insert(zt::SYS_COMMAND, zt::CMD_GETOBJ);
	noPath.insert(zt::SYS_WANTS_REPLY, true);
	noPath.insert(zt::SYS_REQID, 4u);
	zt::message textPath = to({}, zt::CMD_GETOBJ, true, 6);
	textPath.insert(zt::SYS_TO, std::string("1"));
	for (const zt::message& request : {noPath, to({}, zt::CMD_GETOBJ, true, 5), textPath}) {
		ASSERT_TRUE(client->send(request));
		auto reply = client->receive();
		ASSERT_TRUE(reply) << client->error();
		// The three requests carry the ids 4, 5 and 6, which tie each error to its own request.
		EXPECT_EQ(reply->get<uint32_t>(zt::SYS_REQID), request.get<uint32_t>(zt::SYS_REQID));
		EXPECT_EQ(reply->get<uint32_t>(zt::SYS_ERROR), zt::ERR_BAD_ARGUMENT);
	}
	ASSERT_TRUE(client->send(to({}, zt::CMD_GETOBJ)));
	EXPECT_TRUE(nothingBeforeKeepalive(*client));
	// The message without a path must not reach the server either.
	EXPECT_TRUE(nothingBeforeKeepalive(*server));
}

TEST_F(BrokerRouting, AnswersTheBrokersOwnCommands)
{
	struct Case {
		uint32_t command;
		uint32_t error;
	};
	const Case cases[] = {
		{zt::CMD_KEEPALIVE, 0},
		{zt::CMD_GET, 0},
		{zt::CMD_SETOBJ, zt::ERR_NO_HANDLER},
	};
	uint32_t reqId = 40;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.command);
		auto request = to({zt::BUS_BROKER}, c.command, true, ++reqId);
		// The broker answers like any other peer: the request's source {6} becomes the path of the
		// reply, and its own number becomes the source.
		request.insert_vector(zt::SYS_SOURCE, Path{6});
		ASSERT_TRUE(client->send(request));
		auto reply = client->receive();
		ASSERT_TRUE(reply) << client->error();
		EXPECT_EQ(reply->get<Path>(zt::SYS_TO), Path{6});
		EXPECT_EQ(reply->get<Path>(zt::SYS_SOURCE), Path{zt::BUS_BROKER});
		EXPECT_TRUE(reply->get<bool>(zt::SYS_IS_REPLY));
		EXPECT_EQ(reply->get<uint32_t>(zt::SYS_REQID), reqId);
		EXPECT_EQ(reply->get<uint32_t>(zt::SYS_COMMAND), c.command);
		// An error of 0 means success. A command that the broker does not know is answered with
		// ERR_NO_HANDLER, so the caller does not wait in vain.
		EXPECT_EQ(reply->get<uint32_t>(zt::SYS_ERROR), c.error);
	}
}

TEST_F(BrokerRouting, AnUnservedPathGetsAnErrorOnlyWhenAReplyIsAwaited)
{
	// 105 lies just past the two numbers that the server holds.
	auto request = to({105, 15}, zt::CMD_GET, true, 42);
	request.insert_vector(zt::SYS_SOURCE, Path{9});
	ASSERT_TRUE(client->send(request));
	auto reply = client->receive();
	ASSERT_TRUE(reply) << client->error();
	EXPECT_EQ(reply->get<uint32_t>(zt::SYS_ERROR), zt::ERR_NO_HANDLER);
	// The text shows the whole path as it was sent, with the first number still on it.
	EXPECT_EQ(reply->get<std::string>(zt::SYS_ERROR_TEXT), "no handler for path 105,15");
	EXPECT_EQ(reply->get<Path>(zt::SYS_TO), Path{9});
	EXPECT_EQ(reply->get<Path>(zt::SYS_SOURCE), Path{zt::BUS_BROKER});
	EXPECT_TRUE(reply->get<bool>(zt::SYS_IS_REPLY));
	EXPECT_EQ(reply->get<uint32_t>(zt::SYS_REQID), 42u);
	EXPECT_EQ(reply->get<uint32_t>(zt::SYS_COMMAND), zt::CMD_GET);

	// A notification and a reply to a vanished requester are dropped quietly.
	ASSERT_TRUE(client->send(to({105, 15}, zt::CMD_NOTIFY)));
	// This message is marked both as a reply and as wanting one. The reply mark must win, or the
	// broker would answer a reply with an error.
	auto lateReply = to({0x10099}, zt::CMD_GET, true, 43);
	lateReply.insert(zt::SYS_IS_REPLY, true);
	ASSERT_TRUE(client->send(lateReply));
	EXPECT_TRUE(nothingBeforeKeepalive(*client));
}

TEST_F(BrokerRouting, TellsEveryOtherConnectionOfADeparture)
{
	auto third = greeted(broker);
	ASSERT_TRUE(third);
	// The number has to be read now, because reset() destroys the peer.
	uint32_t departed = third->number();
	third.reset();
	for (BusPeer* peer : {client.get(), server.get()}) {
		auto notice = peer->receive();
		ASSERT_TRUE(notice) << peer->error();
		EXPECT_EQ(notice->get<uint32_t>(zt::SYS_COMMAND), zt::BUS_CMD_DISCONNECTED);
		// The kind is checked first because a comparison with an empty path might also pass for a
		// field that is missing.
		ASSERT_EQ(notice->kind(zt::SYS_TO), zt::FieldKind::U32Array);
		EXPECT_EQ(notice->get<Path>(zt::SYS_TO), Path{});
		EXPECT_EQ(notice->get<Path>(zt::SYS_SOURCE), Path{zt::BUS_BROKER});
		EXPECT_EQ(notice->get<Path>(zt::BUS_DEPARTED), Path{departed});
	}
	// Its number is gone: a request to it now fails at once.
	auto reply = client->call({departed}, zt::CMD_GET);
	ASSERT_TRUE(reply);
	// The number of a departed connection is treated like one that was never served.
	EXPECT_EQ(reply->get<uint32_t>(zt::SYS_ERROR), zt::ERR_NO_HANDLER);
}

TEST_F(BrokerRouting, LogsNoMessageContents)
{
	auto m = to({103}, zt::CMD_SETOBJ);
	m.insert(zt::OBJ_NAME, "secret-community-string");
	ASSERT_TRUE(client->send(m));
	// Once the server has the message, the broker has finished routing it, and a log line about it
	// would have had its chance to appear.
	ASSERT_TRUE(server->receive());
	client.reset();
	ASSERT_TRUE(server->receive());  // the departure notice: the log has its line by now
	auto log = broker.log();
	// This check also keeps the next one meaningful, since Each() passes on an empty log.
	EXPECT_THAT(log, ::testing::Contains(::testing::HasSubstr("disconnected")));
	EXPECT_THAT(log, ::testing::Each(::testing::Not(::testing::HasSubstr("secret"))));
}

}  // namespace
}  // namespace courierd::testing
