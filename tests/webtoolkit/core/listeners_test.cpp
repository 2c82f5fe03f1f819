// The pairing of listener registries and listeners: double registration,
// removal, removal of all, destruction from either side, and firing while
// the list changes.
#include <gtest/gtest.h>

#include <functional>

#include "tests/webtoolkit/core/recording_listeners.h"
#include "webtoolkit/core/listeners.h"

namespace ovk {
namespace {

using test::Actions;

// Counts first, then keeps the event, then runs onCall, so a callback that edits the list already
// sees the call counted.
struct Counting : ChangeListener {
	void stateChanged(ChangeEvent* e) override
	{
		++calls;
		if (keep)
			kept = e;
		if (onCall)
			onCall();
	}
	int calls = 0;
	bool keep = false;
	Reference<ChangeEvent> kept;
	std::function<void()> onCall;
};

struct Source : OVKObject, ChangeListenerSupport {
	std::string getClassName() const override { return "Source"; }
};

TEST(ListenerTest, DoubleRegistrationHearsTwiceAndOneRemovalLeavesOne)
{
	Source s;
	Counting l;
	s.addChangeListener(&l);
	s.addChangeListener(&l);
	s.fireStateChanged(&s);
	EXPECT_EQ(l.calls, 2);
	// Both sides keep one entry per registration, so a listener added twice names the source
	// twice.
	EXPECT_EQ(l.subjects().size(), 2u);
	s.removeChangeListener(&l);
	EXPECT_EQ(l.subjects().size(), 1u);
	EXPECT_TRUE(s.hasChangeListeners());
	s.removeChangeListener(nullptr);
	// Removing null or a listener that was not added, and adding null, leave the list as it is.
	Counting stranger;
	s.removeChangeListener(&stranger);
	EXPECT_EQ(s.listeners().size(), 1u);
	s.addChangeListener(nullptr);
	EXPECT_EQ(s.listeners().size(), 1u);
}

TEST(ListenerTest, RemoveAllLeavesNoPairingOnEitherSide)
{
	Source s;
	auto* a = new Counting();
	Counting b;
	s.addChangeListener(a);
	s.addChangeListener(&b);
	// This listener is registered on both sides of b, so clearing only one entry per listener
	// would leave one behind.
	s.addChangeListener(a);
	s.removeAllListeners();
	EXPECT_FALSE(s.hasChangeListeners());
	EXPECT_TRUE(a->subjects().empty());
	EXPECT_TRUE(b.subjects().empty());
	delete a;  // finds nothing to detach
}

TEST(ListenerTest, DestructionFromEitherSideDetaches)
{
	Counting survivor;
	{
		// The listener outlives its source, so an entry left in it would name a destroyed object.
		Source s;
		s.addChangeListener(&survivor);
	}
	EXPECT_TRUE(survivor.subjects().empty()) << "a gone support is no longer named";

	Source s;
	{
		Counting gone;
		s.addChangeListener(&gone);
		s.addChangeListener(&survivor);
		// One listener has two registrations here: its destructor must clear both, or the fire
		// below would call a destroyed object.
		s.addChangeListener(&gone);
	}
	EXPECT_EQ(s.listeners().size(), 1u) << "a gone listener leaves every registration";
	s.fireStateChanged(&s);
	EXPECT_EQ(survivor.calls, 1);
}

TEST(ListenerTest, AListenerMayKeepItsEvent)
{
	Source s;
	Counting l;
	l.keep = true;
	s.addChangeListener(&l);
	s.fireStateChanged(&s);
	ASSERT_TRUE(l.kept);
	EXPECT_EQ(l.kept->getSource(), &s);
	// The fire has let go of its own reference, so the kept one is the only owner.
	EXPECT_EQ(l.kept->refCount(), 1);
}

TEST(ListenerTest, FiringOverAListThatChanges)
{
	Source s;
	Counting first, second, late;
	// On the heap so that the callback can destroy it during the fire.
	auto* doomed = new Counting();
	// The first listener removes the second, destroys a third and adds a
	// fourth: the fire skips the two removed and does not reach the new one.
	first.onCall = [&] {
		s.removeChangeListener(&second);
		delete doomed;
		doomed = nullptr;
		s.addChangeListener(&late);
	};
	s.addChangeListener(&first);
	s.addChangeListener(&second);
	s.addChangeListener(doomed);
	s.fireStateChanged(&s);
	EXPECT_EQ(first.calls, 1);
	EXPECT_EQ(second.calls, 0);
	EXPECT_EQ(late.calls, 0);
	// Without this the second fire would register late once more.
	first.onCall = nullptr;
	s.fireStateChanged(&s);
	EXPECT_EQ(late.calls, 1);
}

struct ActionSource : OVKObject, ActionListenerSupport {
	std::string getClassName() const override { return "ActionSource"; }
};

TEST(ListenerTest, ActionsCarryTheStoredOrGivenCommand)
{
	ActionSource s;
	Actions a;
	s.fireActionEvent(&s);  // no listener: made and dropped
	s.addActionListener(&a);
	s.fireActionEvent(&s);
	s.setActionCommand("go");
	s.fireActionEvent(&s);
	// A command passed in is used for that event; without one the stored command goes out, which
	// is empty until set. Of the four fires, three are heard.
	s.fireActionEvent(&s, "other");
	EXPECT_EQ(a.commands, std::vector<std::string>({"", "go", "other"}));
}

}  // namespace
}  // namespace ovk
