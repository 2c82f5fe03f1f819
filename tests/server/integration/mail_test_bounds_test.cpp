// E-mail notification tests with large texts toward an SMTP server that never
// greets (talmord's mail service to a loopback listener that accepts and
// stays silent), against a running wardex over the real broker: a text above
// the mail bound is refused with the bound, the tests waiting for the service
// are refused past the bound of one requester with the bound in the reason,
// wardex's heap stays within what the bounds allow plus a margin, and once the
// waiting tests have ended the requester's share is free again.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <string>

#include "base/schema/common.h"
#include "base/schema/rule_types.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/notify/mail_test_account.h"
#include "server/notify/notification_kinds.h"
#include "server/notify/notification_test_command.h"
#include "server/settings/settings_commands.h"
#include "tests/probeagent/loopback_peers.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

const BusPeer::Path kNotificationsMap{103, 24};
// Tests sent at once; one requester may have half the bound waiting.
constexpr uint32_t kTests = 24;
constexpr uint32_t kRequesterShare = kDefaultMailTestsInFlight / 2;
// What the heap may hold beyond the waiting tests: messages in flight, the log.
constexpr uint64_t kMargin = 6u << 20;

class MailTestBounds : public RunningWardexFixture {
protected:
	// The test request of an e-mail notification to the silent server.
	zt::message mailTest(uint32_t requestId, size_t textBytes)
	{
		Notification n;
		n.typeID = NOTIFY_MAIL;
		n.mailServer = inet_addr("127.0.0.1");
		n.mailPort = silent.port();
		n.mailFrom = "wardex@example.test";
		n.mailTo = "admin@example.test";
		n.textTemplate = std::string(textBytes, 't');
		zt::message m;
		n.save(m, MASK_CLIENT);
		m.insert_vector(zt::SYS_TO, kNotificationsMap);
		m.insert(zt::SYS_COMMAND, kNotificationTestCommand);
		m.insert(zt::SYS_WANTS_REPLY, true);
		m.insert(zt::SYS_REQID, requestId);
		return m;
	}
	uint64_t heapInUse() { return counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE); }
	// The next reply to client, past the broker's notices of others leaving.
	std::optional<zt::message> nextReply(BusPeer& client, std::chrono::seconds wait)
	{
		for (;;) {
			std::optional<zt::message> m = client.receive(wait);
			if (!m || m->get<bool>(zt::SYS_IS_REPLY))
				return m;
		}
	}

	Common common;  // the schema, for the notification's fields
	SilentListener silent;
};

TEST_F(MailTestBounds, LargeTextsAndTestsPastTheBoundAreRefusedAndTheHeapStaysWithinIt)
{
	std::unique_ptr<BusPeer> client = connectClient();
	ASSERT_TRUE(client);
	const uint64_t before = heapInUse();
	ASSERT_GT(before, 0u);

	// Texts above the bound first: each refused at once, naming the bound.
	const size_t within = kDefaultMailTestTextBytes - 4096;
	for (uint32_t id = 1; id <= 8; id++)
		ASSERT_TRUE(client->send(mailTest(id, kDefaultMailTestTextBytes * 4), 10s)) << client->error();
	for (uint32_t id = 1; id <= 8; id++) {
		std::optional<zt::message> reply = nextReply(*client, 30s);
		ASSERT_TRUE(reply) << client->error();
		EXPECT_EQ(zt::getErrorText(*reply),
			"e-mail test text of " + std::to_string(kDefaultMailTestTextBytes * 4) + " bytes is above the " +
				std::to_string(kDefaultMailTestTextBytes) + "-byte limit");
	}

	// Then many within it: the requester's share waits for the silent
	// server, the rest are refused at once with the bound.
	for (uint32_t id = 100; id < 100 + kTests; id++)
		ASSERT_TRUE(client->send(mailTest(id, within), 10s)) << client->error();
	uint32_t refused = 0;
	while (refused < kTests - kRequesterShare) {
		std::optional<zt::message> reply = nextReply(*client, 30s);
		ASSERT_TRUE(reply) << client->error();
		ASSERT_TRUE(zt::isError(*reply));
		if (zt::getErrorText(*reply) ==
			"too many e-mail tests in flight (at most " + std::to_string(kRequesterShare) + " a requester)")
			refused++;
		else
			ADD_FAILURE() << "the test of request " << reply->get<uint32_t>(zt::SYS_REQID) << " ended with "
						  << zt::getErrorText(*reply);
	}
	// However far the waiting tests have got, the heap holds at most them.
	const uint64_t held = heapInUse();
	RecordProperty("heap_in_use_before", std::to_string(before));
	RecordProperty("heap_in_use_tests_waiting", std::to_string(held));
	EXPECT_LE(held, before + kRequesterShare * (within + kMailTestHeadBytes) + kMargin)
		<< "before " << before << ", with the tests waiting " << held;

	// The waiting tests end (the server never greets): each answer gives its
	// share back, and the requester may test again.
	for (uint32_t answered = 0; answered < kRequesterShare; answered++) {
		std::optional<zt::message> reply = nextReply(*client, 60s);
		ASSERT_TRUE(reply) << "after " << answered << " answers: " << client->error();
		EXPECT_TRUE(zt::isError(*reply));
		EXPECT_EQ(zt::getErrorText(*reply).find("too many"), std::string::npos) << zt::getErrorText(*reply);
	}
	ASSERT_TRUE(client->send(mailTest(1000, within), 10s));
	std::optional<zt::message> again = nextReply(*client, 60s);
	ASSERT_TRUE(again) << client->error();
	EXPECT_EQ(zt::getErrorText(*again).find("too many"), std::string::npos) << zt::getErrorText(*again);
}

}  // namespace
}  // namespace wardex::test
