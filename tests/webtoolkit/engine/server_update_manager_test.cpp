/*
 * Checks how changes to a live component tree are recorded and reduced to what a reply has to
 * carry. Each change ends up in an update kept for a parent or for the changed component, and
 * later changes of the same cycle may shrink, absorb or cancel earlier ones. A purge ends the
 * cycle and empties the record. While a full refresh is pending no component updates are recorded.
 * A last test covers the separate container update manager.
 */
#include "engine_fixture.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/container_update_manager.h"

#include <functional>
#include <gtest/gtest.h>

namespace ovk {
namespace {

std::string names(const ServerComponentUpdate::Components& list)
{
	std::string out;
	// Lists class names rather than ids, so two labels look alike and only their number and order
	// can be told.
	for (const Reference<Component>& c : list)
		out += (out.empty() ? "" : ",") + c->getClassName();
	return out;
}

// One line per recorded update, parents nearest the root first:
// "Parent +added -removed ~descendants L=layout P=properties".
std::vector<std::string> summary(ServerUpdateRecorder& record)
{
	std::vector<Reference<Component>> parents;
	record.getOrderedComponents(parents);
	std::vector<std::string> out;
	for (const Reference<Component>& parent : parents) {
		// The parents were just listed from this record, so each is expected to have an update and
		// no null check is made.
		ServerComponentUpdate* u = record.getUpdateFor(parent.get());
		std::string line = parent->getClassName();
		if (u->hasAddedChildren())
			line += " +" + names(u->getAddedChildren());
		if (u->hasRemovedChildren())
			line += " -" + names(u->getRemovedChildren());
		if (!u->getRemovedDescendants().empty())
			line += " ~" + names(u->getRemovedDescendants());
		if (u->hasUpdatedLayoutDataChildren())
			line += " L=" + names(u->getUpdatedLayoutDataChildren());
		// An update that has lost its content still prints the bare class name, which differs from
		// having no update at all.
		if (u->hasUpdatedProperties()) {
			line += " P=";
			for (const auto& entry : u->getPropertyUpdates())
				line += std::to_string(entry.first) + ";";
		}
		out.push_back(line);
	}
	return out;
}

struct Tree {
	test::EngineApplication session;
	Reference<Column> column = new Column();
	Reference<Row> row = new Row();
	Reference<Label> label = new Label();

	// Window > ContentPane > Column > Row > Label, all rendered already.
	Tree()
	{
		session.content()->add(column.get());
		column->add(row.get());
		row->add(label.get());
		// Forgets the building of the tree, so each test sees only its own changes, as if
		// everything had been sent already.
		session.record->purge();
	}
};

TEST(ServerUpdateRecorder, RecordsChangesReducedToWhatTheReplyCarries)
{
	struct Case {
		const char* name;
		std::function<void(Tree&)> change;
		std::vector<std::string> expected;
	};
	// Each case runs on a new tree. The common rule is that a component drawn whole or taken away
	// needs no record of its own changes.
	const Case cases[] = {
		{"add", [](Tree& t) { t.row->add(new Label()); }, {"Row +Label"}},
		{"property then remove",
			[](Tree& t) {
				// The text change is recorded first and has to disappear once the label is
				// removed, as there is nothing left to update.
				t.label->setText("x");
				t.row->remove(t.label.get());
			},
			{"Row -Label"}},
		{"property of a child added in the cycle is not recorded",
			[](Tree& t) {
				// The new label will be rendered with its current state, so its text needs no
				// entry.
				Reference<Label> fresh = new Label();
				t.row->add(fresh.get());
				fresh->setText("x");
			},
			{"Row +Label"}},
		{"removing a subtree absorbs its updates",
			[](Tree& t) {
				// The updates of label and row both vanish when the row goes. Only the row is a
				// removed child; the label below it becomes a removed descendant.
				t.label->setText("x");
				t.row->setBackground(new Color(0xff0000));
				t.column->remove(t.row.get());
			},
			{"Column -Row ~Label"}},
		{"layout data", [](Tree& t) { t.label->setLayoutData(new RowLayoutData()); }, {"Row L=Label"}},
		{"layout data inside an added subtree",
			[](Tree& t) {
				// Only the top of the added subtree is listed, and neither the inner label nor its
				// layout data leaves an entry.
				Reference<Row> fresh = new Row();
				t.column->add(fresh.get());
				Reference<Label> inner = new Label();
				fresh->add(inner.get());
				inner->setLayoutData(new RowLayoutData());
			},
			{"Column +Row"}},
		{"hide then show lists the child as removed and added",
			[](Tree& t) {
				// Hiding counts as a removal and showing as an addition. The two do not cancel
				// out, so the label is drawn again.
				t.label->setVisible(false);
				t.label->setVisible(true);
			},
			{"Row +Label -Label"}},
		{"hiding a child added in the cycle takes it out again",
			[](Tree& t) {
				// The addition is withdrawn and no removal takes its place, since the label was
				// never sent. The emptied update of the row remains.
				Reference<Label> fresh = new Label();
				t.row->add(fresh.get());
				fresh->setVisible(false);
			},
			{"Row"}},
		{"property under a hidden ancestor",
			[](Tree& t) {
				t.row->setVisible(false);
				// Drops the record of the hiding itself, so an empty result shows that the text
				// change under it was ignored.
				t.session.record->purge();
				t.label->setText("x");
			},
			{}},
		{"properties ascending, parents by depth",
			[](Tree& t) {
				// The label changes first but is listed after the row, which is nearer the root.
				// Property numbers likewise print in ascending order, not in the order of the
				// calls.
				t.label->setText("x");
				t.row->setBorder(new Border(1, new Color(0u), 1));
				t.row->setBackground(new Color(1));
			},
			{"Row P=12;15;", "Label P=213;"}},
	};
	for (const Case& c : cases) {
		Tree tree;
		c.change(tree);
		EXPECT_EQ(c.expected, summary(*tree.session.record)) << c.name;
	}
}

TEST(ServerUpdateRecorder, FirstChangeOfACycleKeepsItsRecord)
{
	Tree t;
	t.label->setText("one");
	// Kept to compare identity: the record must hold this very object, not one with equal text.
	OVKObject* first = t.label->getProperty(prop::TEXT);
	t.label->setText("two");
	PropertyUpdate* update = t.session.record->getUpdateFor(t.label.get())->getUpdatedProperty(prop::TEXT);
	ASSERT_NE(nullptr, update);
	// The label had no text before, and the second change does not overwrite the entry. The entry
	// therefore tells that the text changed in this cycle, not what it is now.
	EXPECT_EQ(nullptr, update->getOldValue());
	EXPECT_EQ(first, update->getNewValue());
}

TEST(ServerUpdateRecorder, ValueTheBrowserSentIsNotEchoedAndCancelsAnEarlierChange)
{
	Tree t;
	t.label->setText("server");
	Reference<OVKString> typed = new OVKString("typed");
	// Registers the object as browser input before the property is set to it. In the other order
	// the change would not be recognised as coming from the browser.
	t.session.input.setComponentProperty(t.label.get(), prop::TEXT, typed.get());
	t.label->setProperty(prop::TEXT, typed.get());
	ServerComponentUpdate* update = t.session.record->getUpdateFor(t.label.get());
	ASSERT_NE(nullptr, update);
	// The update object outlives the cancelled property, which lets the check below use the same
	// pointer.
	EXPECT_FALSE(update->hasUpdatedProperties());

	t.label->setText("typed");  // equal text, another object: the server's own change
	EXPECT_TRUE(update->hasUpdatedProperties());
}

TEST(ServerUpdateRecorder, FullRefreshIsPendingAtStartAndAbsorbsEverything)
{
	test::EngineApplication fresh;
	Reference<Application> app = new Application();
	Reference<ServerUpdateRecorder> record = new ServerUpdateRecorder(*app, nullptr);
	EXPECT_TRUE(record->isFullRefreshRequired());

	Tree t;
	t.label->setText("x");
	t.row->add(new Label());
	// Asking for the refresh discards the updates for the label and the row; their count falls to
	// 0.
	ServerComponentUpdate* refresh = t.session.record->fullRefresh();
	EXPECT_EQ(refresh, t.session.record->fullRefresh()) << "a second refresh in the cycle is the same one";
	EXPECT_EQ(0u, t.session.record->componentUpdateCount());
	// The window's whole tree is listed from the top down, including the label added in this
	// cycle.
	EXPECT_EQ("Window,ContentPane,Column,Row,Label,Label", names(refresh->getRemovedDescendants()));
	t.label->setText("y");
	EXPECT_EQ(0u, t.session.record->componentUpdateCount()) << "nothing is recorded while a refresh is pending";
	t.session.record->purge();
	EXPECT_FALSE(t.session.record->isFullRefreshRequired());
}

TEST(ServerUpdateRecorder, RemovedDescendantsAreNeverListedTwice)
{
	Reference<Row> a = new Row(), b = new Row();
	Reference<ServerComponentUpdate> first = new ServerComponentUpdate(nullptr);
	Reference<ServerComponentUpdate> second = new ServerComponentUpdate(nullptr);
	// The first update already lists a, and the second brings a again plus b as a removed child.
	// Merging gives a and b, and merging once more changes nothing, so the size stays 2.
	first->removeDescendant(a.get());
	second->removeDescendant(a.get());
	second->removeChild(b.get());
	first->appendRemovedDescendants(second.get());
	first->appendRemovedDescendants(second.get());
	EXPECT_EQ(2u, first->getRemovedDescendants().size());
}

TEST(ServerUpdateRecorder, FocusChangeIsAnApplicationUpdateUnlessTheBrowserReportedIt)
{
	Tree t;
	t.session.app->setFocusedComponent(t.label.get());
	ASSERT_NE(nullptr, t.session.record->getApplicationPropertyUpdate(prop::FOCUSED_COMPONENT));
	t.session.app->setFocusedComponent(t.row.get());
	EXPECT_EQ(t.label.get(), t.session.record->getApplicationPropertyUpdate(prop::FOCUSED_COMPONENT)->getNewValue())
		<< "the first focus change of the cycle wins";

	// With the column reported by the browser, setting the same focus removes the earlier entry
	// for the label, because the browser already shows it.
	t.session.input.applicationInputs[prop::FOCUSED_COMPONENT] = t.column.get();
	t.session.app->setFocusedComponent(t.column.get());
	EXPECT_EQ(nullptr, t.session.record->getApplicationPropertyUpdate(prop::FOCUSED_COMPONENT));
}

TEST(ServerUpdateRecorder, CommandsAreKeptInOrderUntilPurge)
{
	Tree t;
	t.session.app->enqueueCommand(new Command());
	t.session.app->enqueueCommand(new Command());
	// Equal commands are not merged: two calls leave two entries.
	EXPECT_EQ(2u, t.session.record->getCommands().size());
	t.session.record->purge();
	EXPECT_TRUE(t.session.record->getCommands().empty());
}

}  // namespace
}  // namespace ovk

namespace ovk {
namespace {

TEST(ContainerUpdateManager, KindsAscendingAndResultUntilPurge)
{
	Reference<ContainerUpdateManager> manager = new ContainerUpdateManager();
	manager->addPropertyUpdate(ContainerUpdateManager::RESULT_MESSAGE);
	manager->addPropertyUpdate(ContainerUpdateManager::DELAY_MESSAGE);
	// The repeated kind is held once, and the set returns kinds in ascending order.
	manager->addPropertyUpdate(ContainerUpdateManager::RESULT_MESSAGE);
	EXPECT_EQ((std::set<int>{0, 2}), manager->getUpdatedPropertyNames());
	manager->setResultMessage(3, "done");
	unsigned code = 0;
	std::string text;
	manager->getResultMessage(&code, &text);
	// Either output may be null; this call must leave the values read before it untouched.
	manager->getResultMessage(nullptr, nullptr);
	EXPECT_EQ(3u, code);
	EXPECT_EQ("done", text);
	manager->purge();
	// The variables still hold 3 and "done", so the checks prove that a purged manager writes 0
	// and an empty text instead of leaving its outputs alone.
	manager->getResultMessage(&code, &text);
	EXPECT_EQ(0u, code);
	EXPECT_EQ("", text);
	EXPECT_TRUE(manager->getUpdatedPropertyNames().empty());
}

}  // namespace
}  // namespace ovk
