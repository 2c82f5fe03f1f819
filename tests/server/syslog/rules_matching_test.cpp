// The Syslog Rules in their order: source ranges, patterns, negation, drop,
// accept and passthrough, and the text the notification gets.
#include "server/syslog/syslog_matching.h"
#include "tests/server/syslog/syslog_fixture.h"

namespace syslogtest {
namespace {

// A drop ends the walk without running anything, an accept runs its notification and ends it, and
// a passthrough runs its notification and lets the next rule decide as well.
constexpr uint32_t kDrop = 2, kPassthrough = 1, kAccept = 0;

// Filled by position, so a rule with only a pattern has to spell out nullptr, nullptr, false
// first. With the defaults alone, as in {kAccept}, a rule is enabled and matches every message.
struct RuleSpec {
	uint32_t action;
	const char* first = nullptr;  // source range, none: any
	const char* last = nullptr;
	bool srcNot = false;
	const char* pattern = nullptr;
	bool regexpNot = false;
	bool enabled = true;
};

class RulesMatchingTest : public NotifyTest {
protected:
	// Replaces every rule by specs, the i-th running a log notification "rule i".
	void useRules(const std::vector<RuleSpec>& specs)
	{
		AMsgMap* m = map(kSyslogRules);
		// Asks for the first object again after each removal, so no position in the map is held
		// across a change to it.
		while (BaseObject* o = m->next(nullptr))
			m->removeObj(o);
		for (size_t i = 0; i < specs.size(); i++) {
			const RuleSpec& s = specs[i];
			std::string name = "rule " + std::to_string(i);
			// The table test calls this once per case on the same maps. A "rule i" notification
			// left by an earlier case is reused, so each name keeps standing for one notification.
			BaseObject* existing = map(kNotifications)->findByName(name);
			SyslogRule r;
			r.action = s.action;
			r.enabled = s.enabled;
			r.notifyID = existing ? existing->id : add(logNotification(name));
			// A spec with first must also give last, because both go to inet_addr. The negation
			// flags are copied only together with their range or pattern and have no effect
			// without one.
			if (s.first) {
				r.srcSet = true;
				r.src.first = inet_addr(s.first);
				r.src.second = inet_addr(s.last);
				r.srcNot = s.srcNot;
			}
			if (s.pattern) {
				r.regexpSet = true;
				r.regexp = s.pattern;
				r.regexpNot = s.regexpNot;
			}
			zt::message fields;
			// The rule goes in as a client's add request would, through the message and the map's
			// own handling, rather than being put into the map directly.
			r.save(fields, MASK_CLIENT);
			zt::message reply = call(kSyslogRules, zt::CMD_ADDOBJ, fields);
			ASSERT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		}
	}
	// The rules that ran for a message from sender, as "i" digits.
	std::string ran(const char* sender, const std::string& message)
	{
		// The callback gets a notification's id, and substr(5) cuts "rule " from its name: "rule
		// 2" adds "2". The digits stand in the order of running, and they stay unambiguous up to
		// ten rules.
		std::string out;
		matchSyslogRules(*map(kSyslogRules), patterns_, inet_addr(sender), syslogText(inet_addr(sender), message),
			[&](uint32_t id) { out += notification(id)->name.substr(5); });
		return out;
	}
	SyslogPatterns patterns_;  // kept over the messages of a test, as the listener keeps it
};

struct MatchCase {
	const char* name;
	std::vector<RuleSpec> rules;
	const char* sender;
	const char* message;
	const char* ran;
};

TEST_F(RulesMatchingTest, RulesDecideInTheirOrder)
{
	const MatchCase cases[] = {
		{"drop range first", {{kDrop, "10.0.0.0", "10.0.0.255"}, {kAccept}}, "10.0.0.5", "hello", ""},
		{"outside the dropped range", {{kDrop, "10.0.0.0", "10.0.0.255"}, {kAccept}}, "127.0.0.1", "hello", "1"},
		{"accept first", {{kAccept}, {kDrop, "10.0.0.0", "10.0.0.255"}}, "10.0.0.5", "hello", "0"},
		{"range ends are inside", {{kAccept, "10.0.0.5", "10.0.0.5"}}, "10.0.0.5", "x", "0"},
		{"range compares as numbers", {{kAccept, "9.255.255.255", "10.0.1.0"}}, "10.0.0.200", "x", "0"},
		{"negated range", {{kAccept, "10.0.0.0", "10.0.0.255", true}}, "10.0.0.5", "x", ""},
		{"negated range outside", {{kAccept, "10.0.0.0", "10.0.0.255", true}}, "10.1.0.5", "x", "0"},
		{"pattern sees the address", {{kAccept, nullptr, nullptr, false, "^127\\.0\\.0\\.1: he"}}, "127.0.0.1", "hello",
			"0"},
		{"pattern misses", {{kAccept, nullptr, nullptr, false, "error"}}, "127.0.0.1", "hello", ""},
		{"negated pattern", {{kAccept, nullptr, nullptr, false, "error", true}}, "127.0.0.1", "hello", "0"},
		{"passthrough goes on", {{kPassthrough}, {kPassthrough}, {kAccept}, {kAccept}}, "127.0.0.1", "x", "012"},
		{"disabled rule skipped", {{kDrop, nullptr, nullptr, false, nullptr, false, false}, {kAccept}}, "127.0.0.1",
			"x", "1"},
		{"no rule matches", {{kAccept, "10.0.0.0", "10.0.0.255"}}, "127.0.0.1", "x", ""},
	};
	for (const MatchCase& c : cases) {
		useRules(c.rules);
		EXPECT_EQ(ran(c.sender, c.message), c.ran) << c.name;
	}
}

TEST_F(RulesMatchingTest, TextIsTheDottedSenderThenTheMessage)
{
	EXPECT_EQ(syslogText(inet_addr("10.0.0.5"), "hello"), "10.0.0.5: hello");
	// A zero byte inside the message is kept. The lengths are explicit because a plain literal
	// would end at that byte: 7 for the address, 2 for the separator and 3 for the message make
	// 12.
	EXPECT_EQ(syslogText(inet_addr("0.0.0.0"), std::string_view("a\0b", 3)), std::string("0.0.0.0: a\0b", 12));
}

TEST_F(RulesMatchingTest, AMessageTakesTheNotificationsTextButNeverItsCommand)
{
	Notification run;
	run.name = "run";
	run.typeID = NOTIFY_EXECUTE;
	// The sender chooses the message text, here with $(reboot) in it, so it must not get into a
	// command. The command comes out exactly as configured.
	run.textTemplate = "logger [Device.Name]";
	Notification mail;
	mail.name = "mail";
	mail.typeID = NOTIFY_MAIL;
	NotificationExecutor& executor = notifications().executor();
	executor.executeForMessage(*notification(add(run)), "10.0.0.5: $(reboot)", inet_addr("10.0.0.5"));
	executor.executeForMessage(*notification(add(mail)), "10.0.0.5: hello", inet_addr("10.0.0.5"));
	EXPECT_EQ(actions().back()->executeCommand, "logger [Device.Name]");
	// The mail's template fields take the message instead, and both positions checked here carry
	// the same text.
	zt::message m = sentTo({kMailService}).back();
	EXPECT_EQ(m.get<std::string>(4), "10.0.0.5: hello");
	EXPECT_EQ(m.get<std::string>(5), "10.0.0.5: hello");
	EXPECT_EQ(notification(map(kNotifications)->findByName("mail")->id)->mailSubject, Notification().mailSubject)
		<< "the stored notification keeps its templates";
}

TEST_F(RulesMatchingTest, DisabledOrOutOfScheduleNotificationsDoNotRunForAMessage)
{
	Notification off = logNotification("off");
	off.enabled = false;
	Notification never = logNotification("never");
	// With every bit of the schedule clear, no moment is covered, so the result does not depend on
	// when the test runs.
	never.activity = std::vector<uint32_t>(7, 0);
	NotificationExecutor& executor = notifications().executor();
	executor.executeForMessage(*notification(add(off)), "x", 0);
	executor.executeForMessage(*notification(add(never)), "x", 0);
	EXPECT_TRUE(logged().empty());
}

}  // namespace
}  // namespace syslogtest
