// List models, selection models with their transactions, and the list
// components over them.
#include <gtest/gtest.h>

#include "tests/webtoolkit/core/recording_listeners.h"
#include "tests/webtoolkit/core/recording_update_manager.h"
#include "webtoolkit/core/list_components.h"

namespace ovk {
namespace {

using test::Changes;

using Lines = std::vector<std::string>;

// Writes each event as its kind and two inclusive indices, so removing all of four items reads
// "removed 0-3".
struct Intervals : ListDataListener {
	void contentsChanged(ListDataEvent* e) override { note("contents", e); }
	void intervalAdded(ListDataEvent* e) override { note("added", e); }
	void intervalRemoved(ListDataEvent* e) override { note("removed", e); }
	void note(const char* what, ListDataEvent* e)
	{
		lines.push_back(
			std::string(what) + " " + std::to_string(e->getFirstIndex()) + "-" + std::to_string(e->getLastIndex()));
	}
	Lines lines;
};

// Items go in before a caller can add a listener, so filling the model leaves no trace in later
// recordings.
Reference<DefaultListModel> modelOf(std::initializer_list<const char*> items)
{
	Reference<DefaultListModel> model = new DefaultListModel();
	for (const char* item : items)
		model->add(new OVKString(item));
	return model;
}

TEST(ListModelTest, AddRemoveAndTheirIntervals)
{
	Reference<DefaultListModel> model = modelOf({"a", "b", "c"});
	Intervals intervals;
	model->addListDataListener(&intervals);
	// An index past the end appends: with three items, 5 becomes 3. After z goes in at 0 the model
	// is z, a, b, c, d.
	model->add(5, new OVKString("d"));
	model->add(0, new OVKString("z"));
	// A null item and an index out of range change nothing and report nothing, so the next event
	// is the removal of a at 1.
	model->add(nullptr);
	model->remove(9);
	model->remove(1);
	EXPECT_EQ(model->get(0)->toString(), "z");
	EXPECT_EQ(model->get(-1), nullptr);
	EXPECT_EQ(model->get(4), nullptr);
	model->removeAll();
	// The call before removed the four remaining items as one interval; an empty model has nothing
	// to report.
	model->removeAll();
	EXPECT_EQ(intervals.lines, Lines({"added 3-3", "added 0-0", "removed 1-1", "removed 0-3"}));
}

TEST(ListModelTest, IdentityAndIdLookups)
{
	Reference<DefaultListModel> model = new DefaultListModel();
	Reference<OVKInteger> seven = new OVKInteger(7);
	model->add(new OVKInteger(3));
	model->add(seven.get());
	// indexOf compares objects by address, so a second 7 is not found. indexOfIntId compares the
	// item's number instead and gives its position, 1.
	Reference<OVKInteger> equal = new OVKInteger(7);
	EXPECT_EQ(model->indexOf(seven.get()), 1);
	EXPECT_EQ(model->indexOf(equal.get()), -1) << "equal is not the same";
	EXPECT_EQ(model->indexOf(nullptr), -1);
	EXPECT_EQ(model->indexOfIntId(7), 1);
	EXPECT_EQ(model->indexOfIntId(8), -1);
}

TEST(SelectionModelTest, SingleModeReplacesTheSelection)
{
	Reference<DefaultListSelectionModel> selection = new DefaultListSelectionModel();
	Changes changes;
	selection->addChangeListener(&changes);
	selection->setSelectedIndex(1, true);
	// The model starts in single mode; the reset leaves out the first selection so that only the
	// replacement is counted.
	changes.count = 0;
	selection->setSelectedIndex(3, true);
	EXPECT_EQ(changes.count, 2) << "the deselection and the selection";
	EXPECT_FALSE(selection->isSelectedIndex(1));
	EXPECT_TRUE(selection->isSelectedIndex(3));
	// Selecting what is already selected, or index -1, is no change and reports nothing.
	selection->setSelectedIndex(3, true);
	selection->setSelectedIndex(-1, true);
	EXPECT_EQ(changes.count, 2);
	EXPECT_FALSE(selection->isSelectedIndex(-1));
	selection->setSelectionMode(ListSelectionModel::SINGLE_SELECTION);
	EXPECT_EQ(changes.count, 3) << "setting the same mode still reports";
}

TEST(SelectionModelTest, LeavingMultipleModeKeepsTheLowestIndex)
{
	Reference<DefaultListSelectionModel> selection = new DefaultListSelectionModel();
	selection->setSelectionMode(ListSelectionModel::MULTIPLE_SELECTION);
	selection->setSelectedIndex(7, true);
	selection->setSelectedIndex(4, true);
	// Single mode holds one index, so 7 is dropped although it was selected first.
	selection->setSelectionMode(ListSelectionModel::SINGLE_SELECTION);
	EXPECT_EQ(selection->getMinSelectedIndex(), 4);
	EXPECT_EQ(selection->getMaxSelectedIndex(), 4);
	selection->setSelectionMode(ListSelectionModel::MULTIPLE_SELECTION);
	EXPECT_EQ(selection->getMinSelectedIndex(), 4);
	// The 99 must go, as the result replaces what out held. The order and duplicates of the input
	// stay: 4 is the only selected index and occurs twice.
	std::vector<int> out = {99};
	selection->filterSelectedIndices({3, 4, 1, 4}, out);
	EXPECT_EQ(out, std::vector<int>({4, 4}));
}

TEST(SelectionModelTest, TransactionsReportOnceAndPendingChangesReachLateListeners)
{
	Reference<DefaultListSelectionModel> selection = new DefaultListSelectionModel();
	selection->setSelectionMode(ListSelectionModel::MULTIPLE_SELECTION);
	selection->setSelectedIndex(2, true);  // no listener yet: stays pending
	Changes changes;
	selection->addChangeListener(&changes);
	selection->startTransaction();
	EXPECT_EQ(changes.count, 1) << "the change from before the transaction";
	selection->setSelectedIndex(5, true);
	selection->setSelectedIndex(6, true);
	// A second start does not report the two open changes; they wait for the commit, which reports
	// them together once.
	selection->startTransaction();
	EXPECT_EQ(changes.count, 1);
	selection->commitTransaction();
	EXPECT_EQ(changes.count, 2);
	// The first commit already reported after two starts, so starts are not counted.
	selection->commitTransaction();
	EXPECT_EQ(changes.count, 2) << "nothing pending";
}

TEST(ListBoxTest, SelectionInputIsOneTransaction)
{
	test::RecordedApplication r;
	// The temporary reference to the model ends with this statement, so from here on the list must
	// keep the model alive.
	Reference<ListBox> list = new ListBox(modelOf({"a", "b", "c", "d", "e", "f"}).get());
	list->registerToApp(r.app.get());
	list->setSelectionMode(ListSelectionModel::MULTIPLE_SELECTION);
	Changes changes;
	list->getSelectionModel()->addChangeListener(&changes);
	r.changes->take();
	Reference<OVKIntVector> indices = new OVKIntVector({2, 5});
	list->processInput(prop::SELECTION, indices.get());
	EXPECT_EQ(changes.count, 1);
	// 174 is the index of the selection property. Two indices arrive, yet there is one line and
	// one change because the input is applied as a transaction.
	EXPECT_EQ(r.changes->take(), Lines({"property ListBox[1] 174"}));
	std::vector<int> selected;
	list->getSelectedIndices(selected);
	EXPECT_EQ(selected, std::vector<int>({2, 5}));
	Reference<OVKString> notAVector = new OVKString("2");
	list->processInput(prop::SELECTION, notAVector.get());
	// The vector still holds the earlier result, and the call replaces it rather than appending.
	list->getSelectedIndices(selected);
	EXPECT_EQ(selected, std::vector<int>({2, 5}));
}

TEST(ListBoxTest, SelectionBeyondTheItemsIsNotListed)
{
	Reference<ListBox> list = new ListBox(modelOf({"a", "b"}).get());
	list->setSelectionMode(ListSelectionModel::MULTIPLE_SELECTION);
	// Index 9 has no item in a model of two, so neither the index list nor the value list may
	// include it.
	list->setSelectedIndices({1, 9});
	std::vector<int> selected;
	list->getSelectedIndices(selected);
	EXPECT_EQ(selected, std::vector<int>({1}));
	std::vector<Reference<OVKObject>> values;
	list->getSelectedValues(values);
	ASSERT_EQ(values.size(), 1u);
	EXPECT_EQ(values[0]->toString(), "b");
	EXPECT_EQ(list->getSelectedValue()->toString(), "b");
	EXPECT_EQ(list->asListBox(), list.get());
}

TEST(ListComponentTest, ModelChangesAreReportedAndSharedModelsOutliveTheList)
{
	test::RecordedApplication r;
	Reference<DefaultListModel> shared = modelOf({"a"});
	{
		Reference<SelectField> field = new SelectField(shared.get());
		field->registerToApp(r.app.get());
		r.changes->take();
		shared->add(new OVKString("b"));
		// Adding to the model is reported as a change of the field's property 81, though no setter
		// of the field was called.
		EXPECT_EQ(r.changes->take(), Lines({"property SelectField[1] 81"}));
		field->setCellRenderer(nullptr);
		field->setModel(nullptr);
		EXPECT_TRUE(r.changes->take().empty());
		field->registerToApp(nullptr);
	}
	EXPECT_FALSE(shared->hasListDataListeners()) << "a gone list leaves the model's listeners";
	// If the field were still registered, this add would call a listener that no longer exists.
	shared->add(new OVKString("c"));
}

TEST(SelectFieldTest, SelectingByIndexAndByObject)
{
	Reference<OVKString> b = new OVKString("b");
	Reference<DefaultListModel> model = modelOf({"a"});
	model->add(b.get());
	Reference<SelectField> field = new SelectField(model.get());
	EXPECT_EQ(field->getSelectedIndex(), -1);
	EXPECT_EQ(field->getSelectedItem(), nullptr);
	// Selection by object goes by identity: an equal text gives -1, the stored object gives its
	// index.
	Reference<OVKString> equal = new OVKString("b");
	EXPECT_EQ(field->setSelectedObj(equal.get()), -1);
	EXPECT_EQ(field->setSelectedObj(b.get()), 1);
	EXPECT_EQ(field->getSelectedItem().get(), b.get());
	field->setSelectedIndex(-1);
	EXPECT_EQ(field->getSelectedIndex(), -1);
	EXPECT_EQ(field->getItemCount(), 2);
	EXPECT_EQ(field->asListBox(), nullptr);
}

TEST(ListCellRendererTest, ItemsWithAndWithoutText)
{
	ListCellRenderer* renderer = AbstractListComponent::getDefaultListCellRenderer();
	EXPECT_EQ(renderer, AbstractListComponent::getDefaultListCellRenderer());
	Reference<OVKString> text = new OVKString("t");
	Reference<OVKIntVector> vector = new OVKIntVector();
	EXPECT_EQ(renderer->renderItem(nullptr, nullptr, 0), nullptr);
	// A text item is handed back itself, not copied; an item whose text is empty is replaced by an
	// OVKString.
	EXPECT_EQ(renderer->renderItem(nullptr, text.get(), 0).get(), text.get());
	Reference<OVKObject> blank = renderer->renderItem(nullptr, vector.get(), 0);
	ASSERT_TRUE(blank);
	EXPECT_EQ(blank->getClassName(), "OVKString");
}

}  // namespace
}  // namespace ovk
