// Running one notification: each kind's request, Remote Action or log line,
// the texts filled from the event, pop-up colours, groups and the lifetime
// of Remote Actions.
#include <arpa/inet.h>

#include "base/schema/config_types.h"
#include "tests/server/notify/notify_fixture.h"
#include "tests/server/notify/remote_action_kinds.h"

namespace notifytest {
namespace {

// What the default text template gives for change(kUp, kDown): the fixture's probe "ping" and
// device "dev1", and in brackets the problem description, which the fixture fills in for kDown
// alone. A change to those fixture names or to the default template breaks every test that
// compares with it.
constexpr const char* kDownText = "Service ping on dev1 is now down (timeout)";

class ExecutionTest : public NotifyTest {};

TEST_F(ExecutionTest, MailGoesToTheMailServiceWithTheFilledSubjectAndText)
{
	Notification n = ofKind("mail", NOTIFY_MAIL);
	n.mailServer = inet_addr("127.0.0.1");
	n.mailPort = 2525;
	n.mailFrom = "wardex@example.org";
	n.mailTo = "admin@example.org";
	n.mailCc = {"ops@example.org"};
	uint32_t id = add(n);
	execute(id, *change(kUp, kDown));
	std::vector<zt::message> sent = sentTo({kMailService});
	ASSERT_EQ(sent.size(), 1u);
	const zt::message& m = sent[0];
	EXPECT_EQ(m.get<uint32_t>(zt::SYS_COMMAND), kMailSendCommand);
	// An ordinary run does not ask the mail service for an answer; the test command, by contrast,
	// sets this flag and waits.
	EXPECT_FALSE(m.get<bool>(zt::SYS_WANTS_REPLY));
	EXPECT_EQ(m.get<zt::Be32>(1).value, inet_addr("127.0.0.1"));
	EXPECT_FALSE(m.has(12));  // no IPv6 server
	EXPECT_FALSE(m.has(14));  // no server name
	EXPECT_EQ(m.get<uint32_t>(7), 2525u);
	EXPECT_EQ(m.get<std::string>(2), "admin@example.org");
	EXPECT_EQ(m.get<std::vector<std::string>>(11), std::vector<std::string>{"ops@example.org"});
	EXPECT_EQ(m.get<std::string>(3), "wardex@example.org");
	// The default subject is filled from the same event as the text but leaves out the bracketed
	// problem description.
	EXPECT_EQ(m.get<std::string>(4), "Service ping on dev1 is now down");
	EXPECT_EQ(m.get<std::string>(5), kDownText);
}

TEST_F(ExecutionTest, MailHeadersNeverCarryLineBreaks)
{
	Notification n = ofKind("mail", NOTIFY_MAIL);
	// The break reaches the recipient through the notification's own field, while the subject
	// below gets its break from the device name. Cleaning the subject template before it is filled
	// would therefore miss the second one.
	n.mailTo = "admin@example.org\r\nBcc: someone@example.org";
	n.mailSubject = "[Device.Name] down";
	uint32_t id = add(n);
	ref<NotificationEvent> event = change(kUp, kDown);
	event->device->name = "dev1\r\nX-Injected: yes";
	execute(id, *event);
	zt::message m = sentTo({kMailService}).at(0);
	// Field 2 is the recipient and field 4 the subject, as in the test above.
	for (uint32_t header : {2u, 4u})
		EXPECT_EQ(m.get<std::string>(header).find_first_of("\r\n"), std::string::npos) << header;
	// CR and LF each turn into one space, which is why two spaces stand between "dev1" and
	// "X-Injected".
	EXPECT_EQ(m.get<std::string>(4), "dev1  X-Injected: yes down");
}

TEST_F(ExecutionTest, SyslogAndHostTextGoToTheirServices)
{
	Notification syslog = ofKind("syslog", NOTIFY_SYSLOG);
	syslog.syslogServer = inet_addr("127.0.0.1");
	syslog.syslogPort = 5514;
	Notification host = ofKind("host", NOTIFY_HOST_TEXT);
	execute(add(syslog), *change(kUp, kDown));
	execute(add(host), *change(kUp, kDown));

	// A syslog line leaves as a UDP send request to the probe agent, with the text alone as its
	// payload. at(0) throws when nothing was sent, so a lost request fails the test here.
	zt::message datagram = sentTo({probeagent::SERVICE_PROBE_AGENT}).at(0);
	EXPECT_EQ(datagram.get<uint32_t>(zt::SYS_COMMAND), probeagent::AGENT_CMD_UDP_SEND);
	EXPECT_EQ(datagram.get<zt::Be32>(probeagent::AGENT_ADDRESS).value, inet_addr("127.0.0.1"));
	EXPECT_EQ(datagram.get<uint32_t>(probeagent::AGENT_PORT), 5514u);
	EXPECT_EQ(datagram.get<std::string>(probeagent::AGENT_PAYLOAD), kDownText);
	zt::message text = sentTo({kHostTextService}).at(0);
	EXPECT_EQ(text.get<uint32_t>(zt::SYS_COMMAND), kHostTextCommand);
	EXPECT_EQ(text.get<uint32_t>(kHostTextHoldKey), kHostTextHoldValue);
	EXPECT_EQ(text.get<std::string>(kHostTextKey), kDownText);
}

struct LogCase {
	const char* prefix;
	const char* line;
};

TEST_F(ExecutionTest, LogWritesThePrefixThenTheText)
{
	// The separator ": " belongs to the prefix: an empty prefix leaves the bare text, not a line
	// starting with a colon.
	const LogCase cases[] = {
		{"syslog", "syslog: Service ping on dev1 is now down (timeout)"},
		{"", kDownText},
	};
	for (const LogCase& c : cases) {
		Notification n = logNotification(std::string("log ") + c.prefix);
		n.logPrefix = c.prefix;
		execute(add(n), *change(kUp, kDown));
		// Entries of earlier cases stay in the map, so only the newest one is compared.
		EXPECT_EQ(logged().back(), c.line);
	}
}

TEST_F(ExecutionTest, TemplateVariablesOfOtherScopesStay)
{
	Notification n = logNotification("other scopes");
	n.logPrefix = "";
	// The event carries no map, so [NetMap.Name] stays as written, and "[Nothing" has no closing
	// bracket and is copied through as plain text.
	n.textTemplate = "[Device.Name] [NetMap.Name] [Service.Status] [Nothing";
	execute(add(n), *change(kUp, kDown));
	EXPECT_EQ(logged().back(), "dev1 [NetMap.Name] down [Nothing");
}

TEST_F(ExecutionTest, AValueIsNeverSearchedForFurtherVariables)
{
	Notification n = logNotification("one pass");
	n.logPrefix = "";
	n.textTemplate = "[Device.Name] is [Service.Status]";
	ref<NotificationEvent> event = change(kUp, kDown);
	// The device name is itself a variable. A second pass over the filled text would turn the
	// result into "down is down".
	event->device->name = "[Service.Status]";
	execute(add(n), *event);
	EXPECT_EQ(logged().back(), "[Service.Status] is down");
}

TEST_F(ExecutionTest, RemoteActionKindsPostTheirAction)
{
	for (const RemoteActionKind& c : kRemoteActionKinds) {
		Notification n = ofKind(std::string("action ") + c.name, c.kind);
		// Sound, speech and text are set for every kind, so the checks below show that an action
		// carries only the fields of its own kind and leaves the others at their defaults.
		n.soundFileID = 77;
		n.speakRate = 3;
		n.speakVolume = 50;
		n.textTemplate = "[Device.Name] is [Service.Status]";
		execute(add(n), *change(kUp, kDown));
		RemoteAction* action = actions().back();
		EXPECT_EQ(action->type, c.actionType) << c.name;
		EXPECT_EQ(action->deviceID, 400u) << c.name;
		EXPECT_EQ(action->popupText, c.kind == NOTIFY_POPUP ? "dev1 is down" : "") << c.name;
		EXPECT_EQ(action->soundFileID, c.kind == NOTIFY_SOUND ? 77u : BADID) << c.name;
		// The same template gives quoted values here and bare ones for pop-up and speech, because
		// only this text is run as a command.
		EXPECT_EQ(action->executeCommand, c.kind == NOTIFY_EXECUTE ? "'dev1' is 'down'" : "") << c.name;
		EXPECT_EQ(action->speakText, c.kind == NOTIFY_SPEAK ? "dev1 is down" : "") << c.name;
		EXPECT_EQ(action->speakVolume, c.kind == NOTIFY_SPEAK ? 50u : 0u) << c.name;
	}
	// The clock stands still during the loop, so no action has reached the end of its one second
	// and all six are still in the map.
	EXPECT_EQ(actions().size(), 6u);
}

TEST_F(ExecutionTest, AnExecutedCommandTakesEveryValueAsOneQuotedWord)
{
	Notification n = ofKind("run", NOTIFY_EXECUTE);
	n.textTemplate = "notify-send [Device.Name]";
	ref<NotificationEvent> event = change(kUp, kDown);
	event->device->name = "x'; rm -rf / #";
	execute(add(n), *event);
	// A quote inside the value closes the word, adds an escaped quote and opens the word again:
	// x'; becomes 'x'\''; and so on. The shell then reads the whole name as a single argument.
	EXPECT_EQ(actions().back()->executeCommand, "notify-send 'x'\\''; rm -rf / #'");
}

TEST_F(ExecutionTest, PopupColourFollowsTheStatusUnlessTheNotificationSetsOne)
{
	Notification n = ofKind("coloured popup", NOTIFY_POPUP);
	uint32_t id = add(n);
	// Each expected colour is a pointer to a configuration member, read when the case is checked,
	// so the test does not depend on the default colour values.
	const struct {
		uint32_t status;
		uint32_t ServerConfiguration::*colour;
	} cases[] = {
		{kUnknown, &ServerConfiguration::mapUnknownColor},
		{kUp, &ServerConfiguration::mapUpColor},
		{kDown, &ServerConfiguration::mapDownCompleteColor},
		{kAcked, &ServerConfiguration::mapAckedColor},
		{kUnstable, &ServerConfiguration::mapDownPartialColor},
	};
	for (const auto& c : cases) {
		execute(id, *change(kUp, c.status));
		EXPECT_EQ(actions().back()->popupColor, config()->*c.colour) << c.status;
	}
	// A status without a colour of its own gives 0 instead of borrowing another status's colour.
	execute(id, *change(kUp, 9));
	EXPECT_EQ(actions().back()->popupColor, 0u);
	// notification(id) is the object in the map, so the next run sees these settings. The last
	// change is to kDown, whose status colour must now give way to 0x123456.
	notification(id)->logUseColor = true;
	notification(id)->logColor = 0x123456;
	execute(id, *change(kUp, kDown));
	EXPECT_EQ(actions().back()->popupColor, 0x123456u);
}

TEST_F(ExecutionTest, RemoteActionsLeaveTheirMapAfterOneSecond)
{
	Notification n = ofKind("short beep", NOTIFY_BEEP);
	uint32_t id = add(n);
	execute(id, *change(kUp, kDown));
	ASSERT_EQ(actions().size(), 1u);
	clock.advance(999);
	EXPECT_EQ(actions().size(), 1u);
	clock.advance(1);
	EXPECT_TRUE(actions().empty());
	// The executor also keeps count of the actions due for removal; that count has to empty
	// together with the map.
	EXPECT_EQ(notifications().executor().actions().waiting(), 0u);
}

TEST_F(ExecutionTest, GroupRunsEnabledMembersInScheduleInOrder)
{
	uint32_t first = add(logNotification("first"));
	Notification off = logNotification("off");
	off.enabled = false;
	Notification never = logNotification("never");
	never.activity = std::vector<uint32_t>(7, 0);
	Notification group = ofKind("group", NOTIFY_GROUP);
	uint32_t second = add(logNotification("second"));
	// The list names second before first although first was added earlier, so the result shows
	// list order, not id order. The disabled member, the one without any active hour and the id
	// 999999 that no notification has are passed over without ending the run.
	group.groupNotifyIDs = {second, add(off), add(never), 999999, first};
	execute(add(group), *change(kUp, kDown));
	EXPECT_EQ(logged(),
		(std::vector<std::string>{std::string("second: ") + kDownText, std::string("first: ") + kDownText}));
}

TEST_F(ExecutionTest, AGroupThatContainsItselfRunsOnce)
{
	uint32_t member = add(logNotification("member"));
	Notification a = ofKind("a", NOTIFY_GROUP);
	Notification b = a;
	b.name = "b";
	uint32_t aId = add(a);
	uint32_t bId = add(b);
	// The ids exist only once both groups are added, so the circular lists are written into the
	// stored objects afterwards.
	notification(aId)->groupNotifyIDs = {member, aId, bId};
	notification(bId)->groupNotifyIDs = {aId, member};
	execute(aId, *change(kUp, kDown));
	// a's member, then b's member; a inside a and inside b is skipped.
	EXPECT_EQ(logged().size(), 2u);
}

TEST_F(ExecutionTest, UnknownKindsDoNothing)
{
	Notification n = logNotification("odd");
	// Everything else is still a valid log notification, so falling back to the log for an unknown
	// kind would leave an entry and fail the test.
	n.typeID = 12;
	execute(add(n), *change(kUp, kDown));
	EXPECT_TRUE(logged().empty());
	EXPECT_TRUE(actions().empty());
}

}  // namespace
}  // namespace notifytest
