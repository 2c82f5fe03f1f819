// The Notifications map's test command and its place as the server's
// notifier: an e-mail test waits for the e-mail service and answers with its
// reply or the time-out; other kinds run at once.
#include "server/notify/mail_test_account.h"
#include "server/notify/notification_test_command.h"
#include "tests/server/notify/notify_fixture.h"

namespace notifytest {
namespace {

class TestCommandTest : public NotifyTest {
protected:
	// The test request for n, sent as a client with bits.
	zt::message test(Notification n, uint32_t bits = 0xffffffff)
	{
		zt::message fields;
		n.save(fields, MASK_CLIENT);
		return looper.call({kNotifications}, kNotificationTestCommand, fields, bits);
	}
	// The e-mail service's answer to the request it got.
	void answerMail(const zt::message& request, zt::message reply)
	{
		reply.insert(zt::SYS_IS_REPLY, true);
		reply.insert(zt::SYS_REQID, request.get<uint32_t>(zt::SYS_REQID));
		reply.insert_vector(zt::SYS_TO, request.get<std::vector<uint32_t>>(zt::SYS_SOURCE));
		reply.insert_vector(zt::SYS_SOURCE, zt::Path{kMailService});
		looper.dispatch(reply);
	}
	// The last reply the map sent to the client.
	zt::message lastReply()
	{
		for (size_t i = looper.sent.size(); i-- > 0;)
			if (looper.sent[i].get<bool>(zt::SYS_IS_REPLY))
				return looper.sent[i];
		return {};
	}
	Notification mail()
	{
		Notification n;
		n.typeID = NOTIFY_MAIL;
		n.mailTo = "admin@example.org";
		return n;
	}
};

TEST_F(TestCommandTest, TheMapIsTheServersNotifier)
{
	MapServices& services = catalogue->services();
	EXPECT_EQ(notifierOf(services), &notifications().trigger());
	catalogue->teardown();
	EXPECT_EQ(notifierOf(services), nullptr);
}

TEST_F(TestCommandTest, MailTestSendsTheTextsAsWrittenAndPassesTheServicesReplyOn)
{
	EXPECT_TRUE(test(mail()).empty()) << "answered later";
	std::vector<zt::message> sent = sentTo({kMailService});
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_TRUE(sent[0].get<bool>(zt::SYS_WANTS_REPLY));
	EXPECT_EQ(sent[0].get<std::string>(4), "test: Service [Probe.Name] on [Device.Name] is now [Service.Status]");
	EXPECT_EQ(sent[0].get<std::string>(5), Notification().textTemplate);

	answerMail(sent[0], zt::failedMsg("550 5.1.1 refused is not a mailbox here"));
	zt::message reply = lastReply();
	EXPECT_TRUE(zt::isError(reply));
	EXPECT_EQ(zt::getErrorText(reply), "550 5.1.1 refused is not a mailbox here");
	EXPECT_EQ(reply.get<std::vector<uint32_t>>(zt::SYS_TO), (zt::Path{0x10001}));

	test(mail());
	answerMail(sentTo({kMailService}).back(), {});
	EXPECT_FALSE(zt::isError(lastReply()));
}

TEST_F(TestCommandTest, MailTestWithoutAnAnswerEndsWithTheTimeOut)
{
	test(mail());
	size_t before = looper.sent.size();
	clock.advance(kMailTestTimeoutMs - 1);
	EXPECT_EQ(looper.sent.size(), before);
	clock.advance(1);
	zt::message reply = lastReply();
	EXPECT_TRUE(zt::isError(reply));
	EXPECT_EQ(reply.get<uint32_t>(zt::SYS_ERROR), uint32_t(zt::ERR_TIMEOUT));
}

// A requester has at most its share of the e-mail tests waiting for the
// service, and a text above the mail bound is refused before anything goes;
// an answer frees its test's share.
TEST_F(TestCommandTest, MailTestsAreBoundedInTextAndInFlight)
{
	Notification large = mail();
	large.textTemplate = std::string(kDefaultMailTestTextBytes + 1, 'x');
	EXPECT_EQ(zt::getErrorText(test(large)),
		"e-mail test text of " + std::to_string(kDefaultMailTestTextBytes + 1) + " bytes is above the " +
			std::to_string(kDefaultMailTestTextBytes) + "-byte limit");
	EXPECT_TRUE(sentTo({kMailService}).empty());

	const uint32_t share = kDefaultMailTestsInFlight / 2;
	for (uint32_t i = 0; i < share; i++)
		EXPECT_TRUE(test(mail()).empty()) << i;
	EXPECT_EQ(zt::getErrorText(test(mail())),
		"too many e-mail tests in flight (at most " + std::to_string(share) + " a requester)");
	EXPECT_EQ(sentTo({kMailService}).size(), share);

	answerMail(sentTo({kMailService}).front(), {});
	EXPECT_TRUE(test(mail()).empty());
	for (const zt::message& waiting : sentTo({kMailService}))
		answerMail(waiting, {});
	EXPECT_EQ(mailTestAccount().items(), 0u);
}

TEST_F(TestCommandTest, OtherKindsRunAtOnceForAnEmptyEventAndTheLogLineSaysItIsATest)
{
	Notification n;
	n.typeID = NOTIFY_LOG;
	n.logPrefix = "ops";
	zt::message reply = test(n);
	EXPECT_TRUE(reply.get<bool>(zt::SYS_IS_REPLY));
	EXPECT_FALSE(zt::isError(reply));
	EXPECT_EQ(logged(),
		(std::vector<std::string>{"test: ops: Service [Probe.Name] on [Device.Name] is now [Service.Status] "
								  "([Service.ProblemDescription])"}));
}

TEST_F(TestCommandTest, NeedsTheChangeRight)
{
	Notification n;
	n.typeID = NOTIFY_LOG;
	zt::message reply = test(n, 64);
	EXPECT_EQ(reply.get<uint32_t>(zt::SYS_ERROR), uint32_t(zt::ERR_NOT_PERMITTED));
	EXPECT_TRUE(logged().empty());
}

}  // namespace
}  // namespace notifytest
