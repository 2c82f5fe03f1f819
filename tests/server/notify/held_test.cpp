// Notifications of a child whose parent is down, through the monitoring
// engine and the server's notifier: held until a parent answers, and never
// held for a change to acknowledged or unknown.
#include "common/maps/log_entries.h"
#include "server/notify/notification_trigger.h"
#include "server/rules/notification_rules.h"
#include "tests/server/monitor/monitor_fixture.h"

namespace monitortest {
namespace {

// The fixture's hooks, with the notifier of the server's Notifications map.
class TriggerHooks : public MonitorHooks {
public:
	TriggerHooks(FakeHooks& inner, StatusNotifier& notifier) : inner_(inner), notifier_(notifier) {}
	ref<RefObject> sendRequest(zt::message msg, ReplyCallback callback, uint32_t timeoutMs) override
	{
		return inner_.sendRequest(std::move(msg), std::move(callback), timeoutMs);
	}
	void serviceDown(uint32_t, uint32_t, uint32_t, uint32_t) override {}
	void serviceUp(uint32_t, uint32_t) override {}
	StatusNotifier* notifier() override { return &notifier_; }
	FunctionProbeEvaluator* functions() override { return &inner_; }
	uint32_t random() override { return inner_.random(); }

private:
	FakeHooks& inner_;
	StatusNotifier& notifier_;
};

class HeldTest : public MonitorTest {
protected:
	void SetUp() override
	{
		auto* notifications = SrvNotifications::of(catalogue->services());
		routed = std::make_unique<TriggerHooks>(hooks, notifications->trigger());
		catalogue->services().monitor = routed.get();
		Notification n;
		n.name = "held";
		n.typeID = 10;
		n.logPrefix = "held";
		n.statusList.push_back(0x00000002);  // a new service's first failure
		n.statusList.push_back(0x00020003);  // down to acknowledged
		n.statusList.push_back(0x00030000);  // acknowledged to unknown
		config()->notifyIDs = {added(kNotifications, n)};
		Family f = upParentAndChild();
		parent = f.parent;
		child = f.child;
		leaf = f.leaf;
	}
	void TearDown() override { catalogue->services().monitor = &hooks; }

	std::vector<std::string> logged()
	{
		std::vector<std::string> out;
		for (LogEntryWork* entry : static_cast<LogEntries*>(map(73))->arrivalOrder())
			out.push_back(entry->name);
		return out;
	}

	std::unique_ptr<TriggerHooks> routed;
	uint32_t parent = BADID, child = BADID, leaf = BADID;
};

TEST_F(HeldTest, ChildDownIsToldOnceTheParentAnswers)
{
	answer(child, echoTimedOut());
	EXPECT_TRUE(logged().empty()) << "held for the parent";
	clock.advance(9990);
	answer(parent, echoAnswered());
	EXPECT_EQ(logged(), (std::vector<std::string>{"held: Service one echo on server is now down (timeout)"}));
}

TEST_F(HeldTest, AcknowledgedAndUnknownAreNeverHeld)
{
	answer(child, echoTimedOut());
	command(kServices, leaf, SERVICE_CMD_ACKNOWLEDGE);
	command(kServices, leaf, SERVICE_CMD_UNACKNOWLEDGE);
	std::vector<std::string> lines = logged();
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0].rfind("held: Service one echo on server is now acked", 0), 0u) << lines[0];
	EXPECT_EQ(lines[1].rfind("held: Service one echo on server is now unknown", 0), 0u) << lines[1];
}

}  // namespace
}  // namespace monitortest
