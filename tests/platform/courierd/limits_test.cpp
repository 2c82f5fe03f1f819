// What a bad peer costs: a malformed, oversized or too deeply nested frame
// closes its own connection only, a peer that does not read what a service
// sends it is dropped once its queue is full, without holding up anyone
// else, and a client that floods a slower service is held back itself.
#include "platform/courier/frame.h"
#include "tests/platform/courierd/broker_harness.h"

namespace courierd::testing {
namespace {

using wardex::test::TestRoot;

zt::message nested(int depth)
{
	zt::message inner;
	inner.insert(zt::OBJ_ID, 1u);
	for (int i = 1; i < depth; i++) {
		zt::message outer;
		outer.insert(zt::OBJ_ITEMS, std::move(inner));
		inner = std::move(outer);
	}
	return inner;
}

BrokerOptions queueBound(uint64_t bytes)
{
	BrokerOptions options;
	options.maxQueue = bytes;
	return options;
}

TEST(BrokerLimits, ABadFrameClosesOnlyItsOwnConnection)
{
	std::string valid = to({103}, zt::CMD_NOTIFY).flatten();
	std::string tooDeep = to({103}, zt::CMD_SETOBJ).flatten();
	{
		auto m = to({103}, zt::CMD_SETOBJ);
		m.insert(zt::OBJ_ITEMS, nested(zt::message::kMaxDepth + 8));
		tooDeep = m.flatten();
	}
	// A page whose second object is broken deep inside: the broker reads
	// only the top level of what it forwards, yet refuses these as before.
	auto brokenItem = [](const std::string& field, const std::string& broken) {
		zt::message second;
		second.insert(zt::OBJ_ID, 2u);
		second.insert(zt::OBJ_NAME, true);
		auto m = to({103}, zt::CMD_NOTIFY);
		m.insert_vector(zt::OBJ_ITEMS, std::vector<zt::message>{nested(2), second});
		std::string flat = m.flatten();
		flat.replace(flat.rfind(field), field.size(), broken);
		return rawFrame(flat);
	};
	const std::string nameTrue("\x10\x00\xfe\x00\x03\x01", 6);  // OBJ_NAME, bool, true
	struct Case {
		const char* name;
		std::string bytes;
	};
	const Case cases[] = {
		{"a bool of 2 inside an object of a page", brokenItem(nameTrue, std::string("\x10\x00\xfe\x00\x03\x02", 6))},
		{"a repeated key inside an object of a page", brokenItem(nameTrue, std::string("\x01\x00\xfe\x00\x03\x01", 6))},
		{"an unknown kind inside an object of a page",
			brokenItem(nameTrue, std::string("\x10\x00\xfe\x00\x0e\x01", 6))},
		{"unknown version", rawFrame("\x7f" + valid.substr(1))},
		{"truncated", rawFrame(valid.substr(0, valid.size() - 1))},
		{"trailing bytes", rawFrame(valid + '\0')},
		{"empty frame", rawFrame("")},
		{"nested too deeply", rawFrame(tooDeep)},
		{"frame above 16 MiB announced", lengthPrefix(zt::BUS_MAX_FRAME + 1)},
	};
	TestRoot root;
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");
	auto server = greeted(broker, {103});
	auto client = greeted(broker);
	ASSERT_TRUE(server && client);

	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		auto bad = greeted(broker);
		ASSERT_TRUE(bad);
		ASSERT_TRUE(bad->sendBytes(c.bytes)) << bad->error();
		EXPECT_TRUE(bad->waitClosed());
		for (BusPeer* peer : {server.get(), client.get()}) {
			auto notice = peer->receive();
			ASSERT_TRUE(notice) << peer->error();
			EXPECT_EQ(notice->get<uint32_t>(zt::SYS_COMMAND), zt::BUS_CMD_DISCONNECTED);
			EXPECT_EQ(notice->get<Path>(zt::BUS_DEPARTED), Path{bad->number()});
		}
		ASSERT_TRUE(client->send(to({103}, zt::CMD_NOTIFY)));
		auto got = server->receive();
		ASSERT_TRUE(got) << server->error();
		EXPECT_EQ(got->get<uint32_t>(zt::SYS_COMMAND), zt::CMD_NOTIFY);
	}
}

TEST(BrokerLimits, AFrameOfExactlyTheLimitIsServed)
{
	TestRoot root;
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");
	auto peer = greeted(broker);
	ASSERT_TRUE(peer);
	auto big = keepaliveOfSize(zt::BUS_MAX_FRAME);
	ASSERT_EQ(big.flatSize(), zt::BUS_MAX_FRAME);
	// 16 MiB through the broker's parse: on a busy machine that is seconds.
	constexpr std::chrono::seconds kBusyMachine(120);
	ASSERT_TRUE(peer->send(big, kBusyMachine)) << peer->error();
	auto reply = peer->receive(kBusyMachine);
	ASSERT_TRUE(reply) << peer->error();
	EXPECT_EQ(reply->get<uint32_t>(zt::SYS_REQID), 9u);
	EXPECT_FALSE(reply->has(zt::SYS_ERROR));
}

TEST(BrokerLimits, AMessageTheStampsPushOverTheLimitIsRefused)
{
	TestRoot root;
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");
	auto server = greeted(broker, {103});
	auto client = greeted(broker);
	ASSERT_TRUE(server && client);
	auto big = keepaliveOfSize(zt::BUS_MAX_FRAME);
	big.insert_vector(zt::SYS_TO, Path{103});
	big.remove(zt::OBJ_NAME);
	big.insert(zt::OBJ_NAME, zt::Raw{std::string(zt::BUS_MAX_FRAME - big.flatSize() - 9, 'x')});
	ASSERT_LE(big.flatSize(), zt::BUS_MAX_FRAME);
	ASSERT_TRUE(client->send(big));
	auto reply = client->receive();
	ASSERT_TRUE(reply) << client->error();
	EXPECT_EQ(reply->get<uint32_t>(zt::SYS_ERROR), zt::ERR_FAILED);
	EXPECT_EQ(reply->get<uint32_t>(zt::SYS_REQID), 9u);
	EXPECT_TRUE(nothingBeforeKeepalive(*server));
}

TEST(BrokerLimits, APeerThatDoesNotReadIsDroppedWithoutStallingOthers)
{
	constexpr uint64_t kQueueLimit = 1 << 20;
	constexpr int kRounds = 64;  // 64 x 64 KiB: four times the limit
	TestRoot root;
	BrokerThread broker(root, queueBound(kQueueLimit));
	ASSERT_EQ(broker.error(), "");
	auto sink = greeted(broker, {201});  // never reads
	auto reader = greeted(broker, {202});
	// A service: what it sends is never held back, as it is what others asked for.
	auto sender = greeted(broker, {203});
	ASSERT_TRUE(sink && reader && sender);

	for (int i = 0; i < kRounds; i++) {
		auto bulk = to({201}, zt::CMD_NOTIFY);
		bulk.insert(zt::OBJ_NAME, zt::Raw{std::string(64 << 10, char(i))});
		ASSERT_TRUE(sender->send(bulk)) << sender->error();
		auto small = to({202}, zt::CMD_NOTIFY);
		small.insert(zt::OBJ_ID, uint32_t(i));
		ASSERT_TRUE(sender->send(small)) << sender->error();
	}
	for (int i = 0; i < kRounds; i++) {
		auto got = reader->receive();
		ASSERT_TRUE(got) << reader->error();
		if (got->get<uint32_t>(zt::SYS_COMMAND) == zt::BUS_CMD_DISCONNECTED) {
			EXPECT_EQ(got->get<Path>(zt::BUS_DEPARTED), Path{201});
			i--;
			continue;
		}
		ASSERT_EQ(got->get<uint32_t>(zt::OBJ_ID), uint32_t(i));
	}
	auto notice = sender->receive();
	ASSERT_TRUE(notice) << sender->error();
	EXPECT_EQ(notice->get<uint32_t>(zt::SYS_COMMAND), zt::BUS_CMD_DISCONNECTED);
	EXPECT_EQ(notice->get<Path>(zt::BUS_DEPARTED), Path{201});
	EXPECT_TRUE(sink->waitClosed());
	EXPECT_THAT(broker.log(), ::testing::Contains(::testing::HasSubstr("does not read")));
}

// The bound is on what a peer leaves unread, not on what one turn of the
// broker routes to it: a burst above the bound, sent in one write, reaches a
// peer that takes it.
TEST(BrokerLimits, ABurstAboveTheQueueBoundReachesAPeerThatTakesIt)
{
	constexpr int kFrames = 12;  // 12 x 4 KiB: three times the bound
	TestRoot root;
	BrokerThread broker(root, queueBound(16 << 10));
	ASSERT_EQ(broker.error(), "");
	auto reader = greeted(broker, {202});
	auto sender = greeted(broker);
	ASSERT_TRUE(reader && sender);

	std::string burst;
	for (int i = 0; i < kFrames; i++) {
		auto bulk = to({202}, zt::CMD_NOTIFY);
		bulk.insert(zt::OBJ_ID, uint32_t(i));
		bulk.insert(zt::OBJ_NAME, zt::Raw{std::string(4 << 10, char(i))});
		zt::appendFrame(burst, bulk);
	}
	ASSERT_TRUE(sender->sendBytes(burst)) << sender->error();
	for (int i = 0; i < kFrames; i++) {
		auto got = reader->receive();
		ASSERT_TRUE(got) << reader->error();
		EXPECT_EQ(got->get<uint32_t>(zt::OBJ_ID), uint32_t(i));
		EXPECT_EQ(got->get<zt::Raw>(zt::OBJ_NAME).bytes, std::string(4 << 10, char(i)));
	}
	EXPECT_THAT(broker.log(), ::testing::Not(::testing::Contains(::testing::HasSubstr("does not read"))));
}

// A client's requests wait in the queue of a service that takes them more
// slowly than they come; past its share the broker stops reading the client
// instead of dropping the service, and every request arrives in order.
TEST(BrokerLimits, AClientFloodingASlowerServiceIsHeldBackAndTheServiceStays)
{
	constexpr int kRequests = 4096;  // 4096 x 2 KiB: eight times the queue bound
	TestRoot root;
	BrokerOptions options = queueBound(1 << 20);
	options.maxOwed = 128 << 10;
	BrokerThread broker(root, options);
	ASSERT_EQ(broker.error(), "");
	auto service = greeted(broker, {201});
	auto flooder = greeted(broker, {}, 0u);
	ASSERT_TRUE(service && flooder);

	std::string burst;
	for (int i = 0; i < kRequests; i++) {
		auto request = paddedTo(to({201}, zt::CMD_GET, true, uint32_t(i + 1)), 2 << 10);
		zt::appendFrame(burst, request);
	}
	std::thread flood([&] { EXPECT_TRUE(flooder->sendBytes(burst, std::chrono::seconds(120))) << flooder->error(); });
	int received = 0;
	for (; received < kRequests; received++) {
		if (received % 64 == 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		auto got = service->receive(std::chrono::seconds(30));
		if (!got || got->get<uint32_t>(zt::SYS_REQID) != uint32_t(received + 1))
			break;
	}
	EXPECT_EQ(received, kRequests) << service->error();
	// Gone, the service no longer holds the flooder back.
	service.reset();
	flood.join();
	EXPECT_THAT(broker.log(), ::testing::Not(::testing::Contains(::testing::HasSubstr("does not read"))));
}

}  // namespace
}  // namespace courierd::testing
