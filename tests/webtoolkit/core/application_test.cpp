// The application's tasks, modal contexts, ids, focus and validation.
#include <gtest/gtest.h>

#include <functional>

#include "tests/webtoolkit/core/recording_update_manager.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/panes.h"

namespace ovk {
namespace {

using Lines = std::vector<std::string>;
using test::RecordedApplication;

// Logs its name on each run and counts itself finished after runsToFinish runs. The log is held as
// a plain pointer, so it must outlive the task's last run.
struct Task : Runnable {
	Task(std::string name, Lines* log, int runsToFinish, int interval = 100)
		: name_(std::move(name)), log_(log), left_(runsToFinish), interval_(interval)
	{
	}
	std::string getClassName() const override { return "Task" + name_; }
	int getCallbackInterval() const override { return interval_; }
	void run() override
	{
		log_->push_back(name_);
		// The count drops before the hook is called, so a task made with one run left already
		// reports itself finished inside onRun.
		--left_;
		if (onRun)
			onRun();
	}
	bool isFinished() const override { return left_ <= 0; }
	std::function<void()> onRun;
	std::string name_;
	Lines* log_;
	int left_;
	int interval_;
};

// A, B and C take positions 0, 1 and 2, and the pass runs from the last to the first. B has one
// run to make, so its count falls to 0 and it leaves the queue, while A and C, with five runs
// each, stay.
TEST(TaskQueueTest, OnePassRunsEachQueuedTaskOnceNewestFirst)
{
	Lines log;
	Reference<Application> app = new Application();
	Reference<Task> a = new Task("A", &log, 5, 300), b = new Task("B", &log, 1, 50), c = new Task("C", &log, 5, 200);
	// An empty queue answers with the largest 32-bit signed integer, so any real interval is
	// shorter.
	EXPECT_EQ(app->getCallbackInterval(), 2147483647);
	EXPECT_FALSE(app->hasQueuedTasks());
	// A is offered twice on purpose: it is logged once per pass, and C still stands at position 2.
	for (Task* t : {a.get(), b.get(), c.get(), a.get()})
		app->enqueueTask(t);
	app->enqueueTask(nullptr);
	EXPECT_EQ(app->getTaskIndex(c.get()), 2);
	// The shortest of 300, 50 and 200 wins.
	EXPECT_EQ(app->getCallbackInterval(), 50);
	app->processQueuedTasks();
	EXPECT_EQ(log, Lines({"C", "B", "A"}));
	EXPECT_EQ(app->getTaskIndex(b.get()), -1);
	EXPECT_EQ(app->getTaskIndex(a.get()), 0);
	// C moves down from 2 to 1 because B left the place in front of it.
	EXPECT_EQ(app->getTaskIndex(c.get()), 1);
}

TEST(TaskQueueTest, TasksThatChangeTheQueueWhileRunning)
{
	Lines log;
	Reference<Application> app = new Application();
	Reference<Task> a = new Task("A", &log, 1), b = new Task("B", &log, 1), late = new Task("late", &log, 1);
	// B drops A before A's turn and queues another task: the pass goes on
	// over the tasks it started with.
	b->onRun = [&] {
		app->removeTask(a.get());
		app->enqueueTask(late.get());
	};
	app->enqueueTask(a.get());
	app->enqueueTask(b.get());
	app->processQueuedTasks();
	EXPECT_EQ(log, Lines({"B", "A"}));
	// The new task did not run in the pass that queued it. It stands at position 0 because A was
	// removed and B finished.
	EXPECT_EQ(app->getTaskIndex(late.get()), 0);
	// B has already left the queue, so this checks that removing an absent task does no harm. The
	// clear then drops the one task left.
	app->removeTask(b.get());
	app->clearTasks();
	EXPECT_FALSE(app->hasQueuedTasks());
}

TEST(TaskQueueTest, ATaskHeldOnlyByTheQueueSurvivesItsOwnRun)
{
	Lines log;
	Reference<Application> app = new Application();
	// The plain pointer is deliberate: once queued, the task has no holder but the queue.
	auto* task = new Task("self", &log, 1);
	// Clearing the queue here drops that only reference while run() is still on the stack. The
	// pass must hold one of its own, or the task and its hook would be destroyed in mid-call.
	task->onRun = [&] { app->clearTasks(); };
	app->enqueueTask(task);
	app->processQueuedTasks();
	EXPECT_EQ(log, Lines({"self"}));
}

TEST(ModalTest, MakingModalTwiceListsOnce)
{
	Reference<Application> app = new Application();
	Reference<Row> x = new Row();
	app->setModal(x.get(), true);
	app->setModal(x.get(), true);
	app->setModal(x.get(), false);
	EXPECT_FALSE(app->isModal(x.get())) << "one removal ends a pane's modality however often it was set";
	// Nothing is compared here: a null pane only has to be tolerated.
	app->setModal(nullptr, true);
}

// A component takes input only when it lies inside the current modal root, or when there is no
// root. The window panes become modal by being added, without the property being set.
TEST(ModalTest, TheModalContextRootDecidesWhoTakesInput)
{
	RecordedApplication r;
	r.app->doInit();
	Component* content = r.app->getContentPane();
	Reference<Row> outside = new Row();
	Reference<WindowPane> first = new WindowPane(), second = new WindowPane();
	Reference<Row> inFirst = new Row(), inSecond = new Row();
	content->add(outside.get());
	first->add(inFirst.get());
	second->add(inSecond.get());
	content->add(first.get());
	content->add(second.get());
	EXPECT_EQ(r.app->getModalContextRoot().get(), second.get()) << "the newest registered pane";
	EXPECT_TRUE(inSecond->verifyInput(prop::CLICK, nullptr));
	EXPECT_FALSE(inFirst->verifyInput(prop::CLICK, nullptr));
	EXPECT_FALSE(outside->verifyInput(prop::CLICK, nullptr));
	second->setVisible(false);
	EXPECT_EQ(r.app->getModalContextRoot().get(), first.get()) << "a hidden pane is skipped";
	EXPECT_TRUE(inFirst->verifyInput(prop::CLICK, nullptr));
	content->remove(first.get());
	content->remove(second.get());
	// With both panes out of the tree no root is left, so the row outside them takes input again.
	EXPECT_FALSE(r.app->getModalContextRoot());
	EXPECT_TRUE(outside->verifyInput(prop::CLICK, nullptr));

	Reference<WindowPane> modeless = new WindowPane();
	// Set before the pane is added, because a window pane without this value would join the modal
	// list on registration.
	modeless->setBoolProperty(prop::MODAL, false);
	content->add(modeless.get());
	EXPECT_FALSE(r.app->isModal(modeless.get()));
	modeless->setBoolProperty(prop::MODAL, true);
	EXPECT_TRUE(r.app->isModal(modeless.get())) << "the modal property reaches the modal list";
}

TEST(ModalTest, ReRegisteringAPaneLeavesNoStaleEntry)
{
	RecordedApplication r;
	r.app->doInit();
	Component* content = r.app->getContentPane();
	Reference<WindowPane> pane = new WindowPane();
	content->add(pane.get());
	// The pane is modal already from being added, so this asks for it a second time. A list that
	// kept both entries would still name the pane after its removal.
	pane->setBoolProperty(prop::MODAL, true);
	content->remove(pane.get());
	EXPECT_FALSE(r.app->isModal(pane.get()));
	EXPECT_FALSE(r.app->getModalContextRoot());
}

TEST(ApplicationTest, IdsFocusInputAndCommands)
{
	RecordedApplication r;
	// The application is not initialised here, so no component has used up an id and the numbers
	// begin at 1.
	EXPECT_EQ(r.app->generateID(), "1");
	EXPECT_EQ(r.app->generateID(), "2");
	Reference<Row> row = new Row();
	r.app->setFocusedComponent(row.get());
	r.app->setFocusedComponent(row.get());
	r.app->processInput(prop::TEXT, row.get());
	r.app->processInput(prop::FOCUSED_COMPONENT, nullptr);
	r.app->enqueueCommand(new Command());
	r.app->enqueueCommand(nullptr);
	// Setting the same focus twice is recorded twice, and the null focus input adds the third
	// line. The text input and the null command leave no line.
	EXPECT_EQ(r.changes->take(), Lines({"application 59", "application 59", "application 59", "command Command"}));
	EXPECT_FALSE(r.app->getFocusedComponent());
	EXPECT_TRUE(r.app->getLayoutDirection()->isLeftToRight());
	// Each call hands out a new object, so directions must not be compared by pointer.
	EXPECT_NE(r.app->getLayoutDirection().get(), r.app->getLayoutDirection().get());
}

TEST(ApplicationTest, ValidationWalksTheTreeParentsFirst)
{
	// Notes its name when validated, so the log shows the order of the walk.
	struct Validated : Row {
		Validated(std::string n, Lines* l) : name(std::move(n)), log(l) {}
		void validate() override { log->push_back(name); }
		std::string name;
		Lines* log;
	};
	Lines log;
	Reference<Application> app = new Application();
	app->doInit();
	Reference<Validated> top = new Validated("top", &log);
	top->add(new Validated("a", &log));
	// The grandchild tells a depth-first walk from one by levels: a1 must come before b, its
	// parent's sibling.
	top->getComponent(0)->add(new Validated("a1", &log));
	top->add(new Validated("b", &log));
	app->getContentPane()->add(top.get());
	app->doValidation();
	EXPECT_EQ(log, Lines({"top", "a", "a1", "b"}));
	app->doValidation(nullptr);
}

TEST(ApplicationTest, DestroyingTheApplicationUnregistersItsTree)
{
	// Held outside the block so that the row outlives the application and can still be asked about
	// it.
	Reference<Row> survivor = new Row();
	{
		Reference<Application> app = new Application();
		app->doInit();
		app->getContentPane()->add(survivor.get());
		EXPECT_TRUE(survivor->isRegistered());
	}
	EXPECT_FALSE(survivor->isRegistered()) << "no pointer to the gone application is left";
}

} // namespace
} // namespace ovk
