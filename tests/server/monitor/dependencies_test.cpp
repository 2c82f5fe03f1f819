// Device dependencies: refused links leave the old ones, a child of a down
// parent stops probing and resumes with a delayed start, a parent that comes
// back still unknown holds its children until its first success, and links
// survive a restart whatever order the devices were stored in.
#include "tests/server/monitor/monitor_fixture.h"

namespace monitortest {
namespace {

// Each test builds a small tree of devices, answers their echo probes by hand and moves a fake
// clock, then checks reachability, service status and held notifications. An answer to a parent is
// what drives its children: a success can release them, a failure stops them. The helpers send
// changes through the same message calls as a client and return the reply, so a test can check a
// refusal as well as the state left behind. Clock steps matter, since a device can be answered
// again only once its next probe is due.
class DependencyTest : public MonitorTest {
protected:
	// Notifications held until the device comes back.
	size_t heldFor(uint32_t id)
	{
		// A device may have no such record at all, which counts as nothing held.
		const DeviceWork::Occasional* more = device(id)->occasionalIfAny();
		return more ? more->referrers.size() : 0;
	}
	zt::message setParents(uint32_t id, std::vector<uint32_t> parents)
	{
		zt::message m;
		m.insert_vector(key(TypeIndex::Device, "parentIDs"), std::move(parents));
		return change(kDevices, id, m);
	}
	zt::message setAgent(uint32_t id, uint32_t agent)
	{
		zt::message m;
		m.insert(key(TypeIndex::Device, "agentID"), agent);
		return change(kDevices, id, m);
	}
	std::vector<uint32_t> childIds(uint32_t id)
	{
		std::vector<uint32_t> ids;
		for (auto& child : device(id)->children)
			ids.push_back(child->id);
		return ids;
	}
};

TEST_F(DependencyTest, RefusalsKeepTheOldLinks)
{
	uint32_t a = addDevice("a", {}, "127.0.0.2"), b = addDevice("b", {a}, "127.0.0.3");
	uint32_t c = addDevice("c", {b}, "127.0.0.4");
	struct Case {
		uint32_t device;
		std::vector<uint32_t> parents;
		const char* refusal;
	} cases[] = {
		{b, {b}, kDependencyLoopText}, {b, {a, a}, kDuplicateParentsText},
		{a, {c}, kDependencyLoopText},  // c is below a already
	};
	// The cases share one chain, a above b above c, so a refusal that changed any link would also
	// spoil the cases after it.
	for (const Case& t : cases) {
		EXPECT_EQ(zt::getErrorText(setParents(t.device, t.parents)), t.refusal);
		EXPECT_EQ(childIds(a), std::vector<uint32_t>{b});
		EXPECT_EQ(childIds(b), std::vector<uint32_t>{c});
		EXPECT_EQ(device(b)->parentIDs, std::vector<uint32_t>{a});
	}
	// Agents and parents are checked for loops separately: a may use its own child b as agent, and
	// only the way back from b to a closes an agent loop.
	ASSERT_FALSE(zt::isError(setAgent(a, b)));
	EXPECT_EQ(zt::getErrorText(setAgent(b, a)), kAgentLoopText);
	EXPECT_EQ(device(b)->agentID, BADID);
	EXPECT_FALSE(zt::isError(setParents(b, {a, 424242}))) << "unknown parents are ignored";
}

TEST_F(DependencyTest, ChangingParentsMovesTheChild)
{
	uint32_t a = addDevice("a", {}, "127.0.0.2"), c = addDevice("c", {}, "127.0.0.4");
	uint32_t b = addDevice("b", {a}, "127.0.0.3");
	ASSERT_FALSE(zt::isError(setParents(b, {c})));
	// The old parent must lose its entry as well, or the child would hang below both.
	EXPECT_TRUE(childIds(a).empty());
	EXPECT_EQ(childIds(c), std::vector<uint32_t>{b});
}

// A parent whose services are all unknown counts as down: a new child waits
// for the parent's first success before it is probed.
TEST_F(DependencyTest, ChildOfADownParentStopsAndResumesWithADelayedStart)
{
	uint32_t parent = addDevice("router", {}, "127.0.0.2");
	uint32_t child = addDevice("server", {parent}, "127.0.0.3");
	uint32_t up = addService(parent, echo, 1);
	uint32_t leaf = addService(child, echo, 5);
	EXPECT_FALSE(device(child)->reachable);
	answer(parent, echoAnswered());
	ASSERT_TRUE(device(child)->reachable);
	clock.advance(10);
	answer(child, echoTimedOut());
	// One timeout is not enough for down here, as this service was added with 5 where the parent's
	// has 1.
	ASSERT_EQ(service(leaf)->status, SERVICE_UNSTABLE);

	// 10 + 9990 makes the full interval of 10000 since the parent's last answer, so its next probe
	// is due.
	clock.advance(9990);
	answer(parent, echoTimedOut());
	EXPECT_FALSE(device(child)->reachable);
	// Stopping discards the unstable state, so a child that is not probed shows no stale status.
	EXPECT_EQ(service(leaf)->status, SERVICE_UNKNOWN);
	clock.advance(10000);
	answer(parent, echoTimedOut());
	EXPECT_EQ(hooks.open(), 0u) << "the child is not probed";

	// 64 of 256 gives 10000 / 4 = 2500: nothing is open after 2490, and the probe starts with the
	// last 10.
	hooks.randomValue = 64;  // a quarter of the interval
	clock.advance(10000);
	answer(parent, echoAnswered());
	ASSERT_EQ(service(up)->status, SERVICE_UP);
	EXPECT_TRUE(device(child)->reachable);
	clock.advance(2490);
	EXPECT_EQ(hooks.open(), 0u);
	clock.advance(10);
	ASSERT_EQ(hooks.open(), 1u);
	answer(child, echoTimedOut());
	// The same single timeout that gave unstable before the stop gives down now.
	EXPECT_EQ(service(leaf)->status, SERVICE_DOWN) << "the first failure after resuming";
}

TEST_F(DependencyTest, ParentBackButUnknownHoldsItsChildrenUntilItsFirstSuccess)
{
	uint32_t top = addDevice("top", {}, "127.0.0.2");
	uint32_t middle = addDevice("middle", {top}, "127.0.0.3");
	uint32_t bottom = addDevice("bottom", {middle}, "127.0.0.4");
	addService(top, echo, 1);
	addService(middle, echo, 1);
	addService(bottom, echo, 1);
	answer(top, echoAnswered());
	clock.advance(10);
	answer(middle, echoAnswered());
	clock.advance(10);
	answer(bottom, echoAnswered());
	ASSERT_TRUE(device(bottom)->reachable);

	// 10 + 10 + 9980 = 10000, when the top device is due again.
	clock.advance(9980);
	answer(top, echoTimedOut());
	EXPECT_FALSE(device(middle)->reachable);
	// The stop passes through the middle device to the one below it, although the middle one never
	// failed a probe itself.
	EXPECT_FALSE(device(bottom)->reachable);

	clock.advance(10000);
	answer(top, echoAnswered());
	EXPECT_TRUE(device(middle)->reachable);
	EXPECT_FALSE(device(bottom)->reachable) << "middle is reachable, yet all its services are unknown";
	// Being reachable does not lift the middle device's hold: its services went to unknown when it
	// stopped, so it still counts as a down parent.
	EXPECT_EQ(device(bottom)->parentsDown, 1u);

	clock.advance(10);
	answer(middle, echoAnswered());
	EXPECT_TRUE(device(bottom)->reachable);
	EXPECT_EQ(device(bottom)->parentsDown, 0u);
	clock.advance(10);
	answer(bottom, echoAnswered());

	// A second full round of successes. A parent that is already up must not lower the count of
	// down parents again.
	clock.advance(9980);
	answer(top, echoAnswered());
	clock.advance(10);
	answer(middle, echoAnswered());
	EXPECT_TRUE(device(bottom)->reachable);
	EXPECT_EQ(device(bottom)->parentsDown, 0u) << "the success did not count twice";
}

TEST_F(DependencyTest, ParentWithoutServicesLeftCountsAsDown)
{
	uint32_t parent = addDevice("router", {}, "127.0.0.2");
	uint32_t child = addDevice("server", {parent}, "127.0.0.3");
	uint32_t only = addService(parent, echo, 1);
	answer(parent, echoAnswered());
	zt::message remove;
	remove.insert(zt::OBJ_ID, only);
	ASSERT_FALSE(zt::isError(call(kServices, zt::CMD_REMOVEOBJ, remove)));
	// The parent was up until its only service went, so the removal itself has to stop the child,
	// with no probe answer to trigger it.
	EXPECT_FALSE(device(child)->reachable);
}

TEST_F(DependencyTest, ChildStoredBeforeItsParentKeepsItsDependencyAfterARestart)
{
	uint32_t child = addDevice("child", {}, "127.0.0.3");
	uint32_t parent = addDevice("parent", {}, "127.0.0.2");
	// The setup depends on this order: the child has the lower id, and it gets its parent only
	// afterwards, by a change.
	ASSERT_LT(child, parent);
	ASSERT_FALSE(zt::isError(setParents(child, {parent})));
	restart();
	// Both directions are checked, the child's link to its parent and the parent's list of
	// children.
	ASSERT_EQ(device(child)->parents.size(), 1u);
	EXPECT_EQ(childIds(parent), std::vector<uint32_t>{child});
}

TEST_F(DependencyTest, RemovingADeviceRemovesItsServicesAndReleasesItsChildren)
{
	uint32_t parent = addDevice("router", {}, "127.0.0.2");
	uint32_t child = addDevice("server", {parent}, "127.0.0.3");
	uint32_t gone = addService(parent, echo, 1);
	answer(parent, echoTimedOut());
	// The parent has to be down first, or the child being reachable at the end would prove nothing
	// about its release.
	ASSERT_FALSE(device(child)->reachable);
	zt::message remove;
	remove.insert(zt::OBJ_ID, parent);
	ASSERT_FALSE(zt::isError(call(kDevices, zt::CMD_REMOVEOBJ, remove)));
	EXPECT_EQ(map(kServices)->find(gone), nullptr);
	EXPECT_TRUE(device(child)->parents.empty());
	// With no parent left, nothing holds the child back, even though the parent was down when it
	// was removed.
	EXPECT_TRUE(device(child)->reachable);
}

TEST_F(DependencyTest, NotificationOfAChildWaitsForAParentsSuccess)
{
	const uint32_t notification = 777;
	config()->notifyIDs = {notification};
	auto [parent, child, leaf] = upParentAndChild();
	answer(child, echoTimedOut());
	EXPECT_TRUE(hooks.notified.empty()) << "held for the parent";
	EXPECT_EQ(heldFor(parent), 1u);
	clock.advance(9990);
	answer(parent, echoAnswered());
	// The child had not been answered before, so its change runs from unknown (0) to down (2), and
	// it is sent only once the parent has answered.
	EXPECT_EQ(hooks.notified, (std::vector<std::string>{"777: 0 -> 2"}));
	EXPECT_EQ(heldFor(parent), 0u);
}

class HeldNotificationTest : public DependencyTest {
protected:
	// A parent that is up and a child, both on the map "Local", with the
	// server's notification 777.
	void SetUp() override
	{
		config()->notifyIDs = {777};
		Family f = upParentAndChild();
		parent = f.parent;
		child = f.child;
		leaf = f.leaf;
	}
	uint32_t parent = BADID, child = BADID, leaf = BADID;
};

TEST_F(HeldNotificationTest, ParentGoingAllDownLetsGoWithoutRunningIt)
{
	answer(child, echoTimedOut());
	ASSERT_EQ(heldFor(parent), 1u);
	clock.advance(9990);
	answer(parent, echoTimedOut());
	// The parent's failure explains the child's, so the held notification is dropped here and the
	// later success finds nothing to send.
	EXPECT_EQ(heldFor(parent), 0u);
	clock.advance(10000);
	answer(parent, echoAnswered());
	// The parent's own changes, and the child's stop to unknown; never the child's down.
	EXPECT_EQ(hooks.notified, (std::vector<std::string>{"777: 2 -> 0", "777: 1 -> 2", "777: 2 -> 1"}));
}

TEST_F(HeldNotificationTest, AcknowledgingIsNeverHeld)
{
	answer(child, echoTimedOut());
	command(kServices, leaf, SERVICE_CMD_ACKNOWLEDGE);
	// The child's change to down is still held for the parent, so only the step from down (2) to
	// acknowledged (3) appears.
	EXPECT_EQ(hooks.notified, (std::vector<std::string>{"777: 2 -> 3"}));
}

TEST_F(DependencyTest, DeviceOnNoMapChangesWithoutNotifying)
{
	// With a notification configured, the empty list at the end comes from the device being on no
	// map, not from a lack of anything to send.
	config()->notifyIDs = {777};
	uint32_t id = addService(addDevice("alone"), echo, 1);
	hooks.answerAll(echoTimedOut());
	EXPECT_EQ(service(id)->status, SERVICE_DOWN);
	EXPECT_TRUE(hooks.notified.empty());
}

}  // namespace
}  // namespace monitortest
