// What waits for one user's client connections unread: past half its share
// a service's notifications to them are dropped, each connection told how
// many once it reads again, and past the whole share (replies to requests
// taken before) the connection with the most unread goes; another user's
// traffic goes on meanwhile.
#include "platform/courier/frame.h"
#include "tests/platform/courierd/broker_harness.h"
#include "tests/platform/courierd/other_user.h"

namespace courierd::testing {
namespace {

using wardex::test::TestRoot;

constexpr uint64_t kShare = 1 << 20;
constexpr size_t kBulk = 64 << 10;

BrokerOptions waitingShare()
{
	BrokerOptions options;
	options.maxWaitingPerUser = kShare;
	return options;
}

zt::message bulkNotification(const Path& path, uint32_t n)
{
	auto m = to(path, zt::CMD_NOTIFY);
	m.insert(zt::OBJ_ID, n);
	m.insert(zt::OBJ_NAME, zt::Raw{std::string(kBulk, 'n')});
	return m;
}

TEST(WaitingShare, NotificationsPastHalfTheShareAreDroppedAndCountedOnceTheClientReads)
{
	constexpr uint32_t kNotifications = 64;  // 4 MiB: four times the share
	TestRoot root;
	BrokerThread broker(root, waitingShare());
	ASSERT_EQ(broker.error(), "");
	auto service = greeted(broker, {201});
	auto other = greeted(broker);  // root's, reading
	auto idle = connectAsNobody(broker.socketPath());
	ASSERT_TRUE(service && other && idle && idle->hello());

	for (uint32_t n = 1; n <= kNotifications; n++) {
		ASSERT_TRUE(service->send(bulkNotification({idle->number(), 5}, n)));
		ASSERT_TRUE(service->send(bulkNotification({other->number(), 5}, n)));
		auto got = other->receive();
		ASSERT_TRUE(got) << other->error();
		EXPECT_EQ(got->get<uint32_t>(zt::OBJ_ID), n) << "another user lost one";
	}
	// Reading again: the first ones in order, then the notice of the rest.
	uint32_t next = 1;
	std::optional<zt::message> got;
	while ((got = idle->receive()) && got->get<uint32_t>(zt::SYS_COMMAND) == zt::CMD_NOTIFY)
		EXPECT_EQ(got->get<uint32_t>(zt::OBJ_ID), next++);
	ASSERT_TRUE(got) << idle->error();
	EXPECT_EQ(got->get<uint32_t>(zt::SYS_COMMAND), zt::BUS_CMD_NOTIFICATIONS_LOST);
	EXPECT_EQ(got->get<Path>(zt::SYS_SOURCE), Path{zt::BUS_BROKER});
	EXPECT_EQ(got->get<uint32_t>(zt::BUS_LOST), kNotifications + 1 - next);
	EXPECT_LE(next - 1, kShare / kBulk) << "more than half the share, and the socket's room, were kept";
	// Once told, the next one comes alone.
	ASSERT_TRUE(service->send(bulkNotification({idle->number(), 5}, kNotifications + 1)));
	got = idle->receive();
	ASSERT_TRUE(got) << idle->error();
	EXPECT_EQ(got->get<uint32_t>(zt::OBJ_ID), kNotifications + 1);
	EXPECT_THAT(broker.log(),
		::testing::Contains(::testing::HasSubstr("does not read: notifications to it are dropped while its user's "
												 "connections leave more than 524288 bytes unread")));
}

TEST(WaitingShare, RepliesPastTheShareDropTheUsersConnectionWithTheMostUnread)
{
	constexpr uint32_t kRequests = 48;  // 3 MiB of replies
	TestRoot root;
	BrokerThread broker(root, waitingShare());
	ASSERT_EQ(broker.error(), "");
	auto service = greeted(broker, {201});
	auto idle = connectAsNobody(broker.socketPath());
	ASSERT_TRUE(service && idle && idle->hello());

	// Asked all at once, as a client that does not wait: the service takes
	// the requests and answers each with 64 KiB.
	std::string burst;
	for (uint32_t n = 1; n <= kRequests; n++)
		zt::appendFrame(burst, to({201}, zt::CMD_GET, true, n));
	ASSERT_TRUE(idle->sendBytes(burst));
	// The requests the broker read before it paused the client all come;
	// the client is dropped on the replies to them.
	for (uint32_t n = 1; n <= kRequests; n++) {
		auto request = service->receive();
		ASSERT_TRUE(request) << service->error();
		zt::message reply;
		reply.insert_vector(zt::SYS_TO, request->get<Path>(zt::SYS_SOURCE));
		reply.insert(zt::SYS_IS_REPLY, true);
		reply.insert(zt::SYS_REQID, request->get<uint32_t>(zt::SYS_REQID));
		reply.insert(zt::OBJ_NAME, zt::Raw{std::string(kBulk, 'r')});
		ASSERT_TRUE(service->send(reply)) << service->error();
	}
	EXPECT_TRUE(idle->waitClosed());
	// The service stays, and the broker knows the client left.
	auto notice = service->receive();
	ASSERT_TRUE(notice) << service->error();
	EXPECT_EQ(notice->get<uint32_t>(zt::SYS_COMMAND), zt::BUS_CMD_DISCONNECTED);
	EXPECT_THAT(broker.log(),
		::testing::Contains(::testing::HasSubstr("does not read: its user's connections leave more than 1048576 "
												 "bytes of replies and notifications unread")));
}

}  // namespace
}  // namespace courierd::testing
