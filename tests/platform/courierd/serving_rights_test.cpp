// Who may serve which number: root and the broker's own user any, everyone
// else only what the users file lists for it; and one hello claims a bounded
// set. The other user is "nobody", played by a child process.
#include <unistd.h>

#include "tests/platform/courierd/broker_harness.h"
#include "tests/platform/courierd/other_user.h"

namespace courierd::testing {
namespace {

using wardex::test::TestRoot;

TEST(ServingRights, AnotherUserServesOnlyWhatTheUsersFileLists)
{
	struct Case {
		const char* name;
		std::optional<std::string> file;  // nullopt: no users file
		Path claim;
		const char* refusal;  // part of the error text; nullptr: accepted
	};
	const Case cases[] = {
		{"no users file", std::nullopt, {104}, "user nobody may not serve number 104"},
		{"listed with bits only", "nobody 0xffffffff\n", {103}, "user nobody may not serve number 103"},
		{"listed for other numbers", "nobody 0 serves 150,151\n", {104}, "user nobody may not serve number 104"},
		{"one of several not listed", "nobody 0 serves 150,151\n", {150, 152}, "user nobody may not serve number 152"},
		{"a malformed list grants nothing", "nobody 0 serves 150,x\n", {150}, "user nobody may not serve number 150"},
		{"listed", "nobody 0 serves 150,151\n", {151, 150}, nullptr},
		{"a plain client needs no right", std::nullopt, {}, nullptr},
	};
	TestRoot root;
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		::unlink(root("/etc/courier/users").c_str());
		if (c.file) {
			ASSERT_TRUE(root.writeFile("/etc/courier/users", *c.file));
		}
		auto peer = connectAsNobody(broker.socketPath());
		ASSERT_TRUE(peer);
		auto answer = peer->hello(c.claim);
		ASSERT_TRUE(answer) << peer->error();
		EXPECT_EQ(answer->get<std::string>(zt::SYS_USER), c.refusal ? "" : "nobody");
		if (c.refusal) {
			EXPECT_EQ(answer->get<uint32_t>(zt::SYS_ERROR), zt::ERR_FAILED);
			EXPECT_THAT(answer->get<std::string>(zt::SYS_ERROR_TEXT), ::testing::HasSubstr(c.refusal));
			EXPECT_TRUE(peer->waitClosed());
		} else {
			EXPECT_FALSE(answer->has(zt::SYS_ERROR));
			EXPECT_EQ(peer->number(), c.claim.empty() ? zt::BUS_FIRST_CLIENT_NUMBER : c.claim.front());
		}
	}
}

// A local user without bits waits for a service's number to be free (the
// service is restarting) and claims it, to read what root sends there.
TEST(ServingRights, AFreeServiceNumberCannotBeTakenByAnotherUser)
{
	TestRoot root;
	ASSERT_TRUE(root.writeFile("/etc/courier/users", "nobody 0\n"));
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");
	auto thief = connectAsNobody(broker.socketPath());
	ASSERT_TRUE(thief);
	auto answer = thief->hello({104});
	ASSERT_TRUE(answer) << thief->error();
	EXPECT_THAT(answer->get<std::string>(zt::SYS_ERROR_TEXT), ::testing::HasSubstr("may not serve number 104"));
	EXPECT_TRUE(thief->waitClosed());

	// Root's request finds nobody at 104 instead of the thief...
	auto asker = greeted(broker);
	ASSERT_TRUE(asker);
	auto reply = asker->call({104}, zt::CMD_SETOBJ);
	ASSERT_TRUE(reply) << asker->error();
	EXPECT_EQ(reply->get<uint32_t>(zt::SYS_ERROR), zt::ERR_NO_HANDLER);
	// ...and the service itself takes its number when it is back.
	auto service = greeted(broker, {104});
	ASSERT_TRUE(service);
	EXPECT_EQ(service->number(), 104u);
}

TEST(ServingRights, RootServesAnyNumberEvenWhenTheUsersFileListsNone)
{
	TestRoot root;
	ASSERT_TRUE(root.writeFile("/etc/courier/users", "nobody 0 serves 150\n"));
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");
	auto service = greeted(broker, numbersFrom(300, kMaxServedPerHello));
	ASSERT_TRUE(service);
	auto asker = greeted(broker);
	ASSERT_TRUE(asker);
	auto served = asker->call({zt::BUS_BROKER}, zt::CMD_GET);
	ASSERT_TRUE(served) << asker->error();
	EXPECT_EQ(served->get<Path>(zt::BUS_SERVES), numbersFrom(300, kMaxServedPerHello));
}

}  // namespace
}  // namespace courierd::testing
