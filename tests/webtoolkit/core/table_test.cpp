// Table models, the column model with its events, and the table's cells.
#include <gtest/gtest.h>

#include "tests/webtoolkit/core/recording_update_manager.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/table.h"

namespace ovk {
namespace {

using Lines = std::vector<std::string>;

// Writes each event as "column first-last tType", so whole event sequences can be compared as
// text. For example "-2 3-3 t2" is column -2, rows 3 to 3, type 2.
struct ModelEvents : TableModelListener {
	void tableChanged(TableModelEvent* e) override
	{
		lines.push_back(std::to_string(e->getColumn()) + " " + std::to_string(e->getFirstRow()) + "-" +
			std::to_string(e->getLastRow()) + " t" + std::to_string(e->getType()));
	}
	Lines lines;
};

// Records the kind of event with its from and to index. The side that does not apply shows as -1:
// an added column reads "added -1 0", a removed one "removed 0 -1".
struct ColumnEvents : TableColumnModelListener {
	void columnAdded(TableColumnModelEvent* e) override { note("added", e); }
	void columnMoved(TableColumnModelEvent* e) override { note("moved", e); }
	void columnRemoved(TableColumnModelEvent* e) override { note("removed", e); }
	void note(const char* what, TableColumnModelEvent* e)
	{
		lines.push_back(std::string(what) + " " + std::to_string(e->getFromIndex()) + " " + std::to_string(e->getToIndex()));
	}
	Lines lines;
};

// Takes the column before the row, as getValueAt does. The Reference keeps the returned value
// alive until its text has been copied, and a cell without a value reads as "null".
std::string cell(const TableModel& model, int column, int row)
{
	Reference<OVKObject> value = model.getValueAt(column, row);
	return value ? value->toString() : "null";
}

TEST(TableModelTest, ColumnLetters)
{
	DefaultTableModel model;
	// The first letter changes fastest. After the 26 one-letter names, column 27 is offset 1 among
	// the two-letter ones and gives "BA", while 52 is offset 26 and gives "AB". There are 26 + 676
	// = 702 names of one or two letters, so 702 is the first with three.
	struct Case {
		int column;
		const char* name;
	} cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "BA"}, {52, "AB"}, {701, "ZZ"}, {702, "AAA"}};
	// The qualified call skips virtual dispatch and reaches the base class's lettering directly,
	// apart from any names the default model keeps.
	for (const Case& c : cases)
		EXPECT_EQ(model.AbstractTableModel::getColumnName(c.column), c.name) << c.column;
	// Column 1 has an empty name and column 2 none at all; both fall back to their letter.
	model.setColumnNames({"Id", ""});
	EXPECT_EQ(model.getColumnName(0), "Id");
	EXPECT_EQ(model.getColumnName(1), "B");
	EXPECT_EQ(model.getColumnName(2), "C");
}

// The listener is added after construction, so the three initial rows leave no event. Row and
// column changes are then told apart by the type number in the recorded lines.
TEST(TableModelTest, RowsCellsAndTheirEvents)
{
	Reference<DefaultTableModel> model = new DefaultTableModel(2, 3);
	ModelEvents events;
	model->addTableModelListener(&events);
	EXPECT_EQ(model->getRowCount(), 3);
	EXPECT_EQ(model->getColumnName(0), "A");
	EXPECT_EQ(cell(*model, 0, 0), "null");
	// The new row lands at index 3, behind the three existing ones, and its third value is dropped
	// because the model has two columns.
	model->addRow({"x", "y", "z"});
	EXPECT_EQ(model->rowCells(3).size(), 2u) << "a row is never longer than the column count";
	// The arguments are value, column, row. Writing column 1 of a row that had no values fills
	// column 0 with an empty string, so the stored row becomes {"", "v"}.
	model->setValueAt("v", 1, 0);
	EXPECT_EQ(model->rowCells(0), std::vector<std::string>({"", "v"}));
	// The count is 4 here, so index 4 is one past the last row; nothing is deleted and no event is
	// recorded.
	model->deleteRow(model->getRowCount());
	model->setColumnCount(0);
	EXPECT_EQ(model->rowCells(3).size(), 2u) << "the strings stay";
	// The lines stand for the added row, the changed cell and the new column count, in that order.
	// The column change names no rows and gives -1 for both ends.
	EXPECT_EQ(events.lines, Lines({"-2 3-3 t2", "1 0-0 t3", "-2 -1--1 t4"}));
}

TEST(TableModelTest, InsertRowMovesLaterRowsDown)
{
	Reference<DefaultTableModel> model = new DefaultTableModel(2, 0);
	model->addRow({"r0", "a"});
	model->addRow({"r1", "b"});
	ModelEvents events;
	model->addTableModelListener(&events);
	model->insertRow(0, {"new", "n"});
	ASSERT_EQ(model->getRowCount(), 3);
	EXPECT_EQ(cell(*model, 0, 0), "new");
	EXPECT_EQ(cell(*model, 0, 1), "r0");
	EXPECT_EQ(cell(*model, 0, 2), "r1");
	// Inserting at 5 into a model of 3 rows creates the gap as well: rows 3 and 4 appear without
	// values and the count becomes 6. The event still names row 5 alone.
	model->insertRow(5, {"five"});
	EXPECT_EQ(model->getRowCount(), 6);
	EXPECT_EQ(cell(*model, 0, 5), "five");
	EXPECT_EQ(cell(*model, 0, 4), "null");
	EXPECT_EQ(events.lines, Lines({"-2 0-0 t2", "-2 5-5 t2"}));
}

// A negative index or count must be dropped without a change and without an event, whichever
// setter receives it; reads at such positions give null.
TEST(TableModelTest, NegativeIndicesChangeNothing)
{
	Reference<DefaultTableModel> model = new DefaultTableModel(2, 1);
	ModelEvents events;
	model->addTableModelListener(&events);
	model->insertRow(-1, {"x"});
	model->deleteRow(-1);
	model->setValueAt("x", -1, 0);
	model->setValueAt("x", 0, -1);
	model->setRowCount(-4);
	model->setColumnCount(-1);
	model->setColumnName(-1, "n");
	EXPECT_EQ(model->getRowCount(), 1);
	EXPECT_EQ(model->getColumnCount(), 2);
	EXPECT_EQ(cell(*model, -1, 0), "null");
	EXPECT_EQ(cell(*model, 0, -1), "null");
	EXPECT_TRUE(events.lines.empty());
	// The vector starts with a leftover entry to show that the call empties its output even when
	// the model has no rows to report.
	std::vector<int> rows = {7};
	DefaultTableModel().getVisibleRowIndices(rows);
	EXPECT_TRUE(rows.empty());
}

// Joins the model indices in display order, so "120" means that model column 1 is shown first. The
// text is unambiguous while the indices have one digit, as they do in these tests.
std::string order(const TableColumnModel& model)
{
	std::string text;
	for (const Reference<TableColumn>& c : model.getColumns())
		text += std::to_string(c->getModelIndex());
	return text;
}

TEST(ColumnModelTest, MoveAddAndRemove)
{
	// The target is the column's position after it has been taken out: moving 0 to 2 turns "012"
	// into "120". Moving a column onto itself still fires an event, but an index outside 0 to 2
	// changes nothing and stays silent.
	struct Case {
		int from, to;
		const char* order;
		Lines events;
	} cases[] = {
		{0, 2, "120", {"moved 0 2"}}, {2, 0, "201", {"moved 2 0"}}, {1, 1, "012", {"moved 1 1"}},
		{1, 3, "012", {}}, {-1, 0, "012", {}},
	};
	for (const Case& c : cases) {
		// A fresh model for each case keeps the moves independent, and the listener joins after
		// the three columns are in, so their additions are not recorded.
		Reference<DefaultTableColumnModel> model = new DefaultTableColumnModel();
		for (int i = 0; i < 3; ++i)
			model->addColumn(new TableColumn(i));
		ColumnEvents events;
		model->addTableColumnModelListener(&events);
		model->moveColumn(c.from, c.to);
		EXPECT_EQ(order(*model), c.order) << c.from << "->" << c.to;
		EXPECT_EQ(events.lines, c.events) << c.from << "->" << c.to;
	}
	Reference<DefaultTableColumnModel> model = new DefaultTableColumnModel();
	ColumnEvents events;
	model->addTableColumnModelListener(&events);
	// Removing the columns of an empty model still fires once; that is the first "removed 0 -1"
	// expected below.
	model->removeColumns();
	Reference<TableColumn> column = new TableColumn(4);
	model->addColumn(column.get());
	EXPECT_EQ(model->getColumnIndex(column.get()), 0);
	EXPECT_EQ(model->getColumnIndex(nullptr), -1);
	EXPECT_EQ(model->getColumn(1), nullptr);
	model->removeColumn(column.get());
	// The column is no longer in the model, so this second removal fires nothing. The test's own
	// Reference keeps the object valid for the call.
	model->removeColumn(column.get());
	EXPECT_EQ(events.lines, Lines({"removed 0 -1", "added -1 0", "removed 0 -1"}));
}

TEST(TableTest, ColumnsFollowTheModel)
{
	Reference<Table> table = new Table();
	table->validate();
	EXPECT_EQ(table->getComponentCount(), 0);
	auto* model = dynamic_cast<DefaultTableModel*>(table->getModel());
	ASSERT_TRUE(model);
	// A new column count reaches the column model at once, before any validate. The cells follow
	// at the next validate, which builds 3 columns times 2 rows, 6 components.
	model->setColumnCount(3);
	EXPECT_EQ(order(*table->getColumnModel()), "012");
	model->setRowCount(2);
	model->setValueAt("x", 1, 0);
	table->validate();
	EXPECT_EQ(table->getComponentCount(), 6);
	auto* text = dynamic_cast<SimpleLabel*>(table->getCellComponent(1, 0));
	ASSERT_TRUE(text);
	EXPECT_EQ(text->getText(), "x");
	EXPECT_EQ(table->getCellComponent(3, 0), nullptr);
	EXPECT_EQ(table->getCellComponent(-1, 0), nullptr);
	// Row -1 is the header's position, so -2 is the first row that is out of range in either mode.
	EXPECT_EQ(table->getCellComponent(0, -2), nullptr);
}

TEST(TableTest, CellIndicesWithAndWithoutHeader)
{
	Reference<Table> table = new Table(new DefaultTableModel(3, 2));
	// The index is (row + 1 if the header shows) * columns + column. With 3 columns, cell 2,1 is
	// (1 + 1) * 3 + 2 = 8 with a header and 1 * 3 + 2 = 5 without. Row -1 is valid only while the
	// header shows.
	struct Case {
		bool header;
		int column, row, index;
	} cases[] = {
		{true, 0, -1, 0}, {true, 2, 1, 8}, {false, 0, -1, -1}, {false, 2, 1, 5}, {false, -1, 0, -1},
		{false, 3, 0, -1}, {true, 0, -2, -1},
	};
	for (const Case& c : cases) {
		table->setHeaderVisible(c.header);
		EXPECT_EQ(table->getCellIndex(c.column, c.row), c.index) << c.header << " " << c.column << "," << c.row;
	}
}

// A 2 by 2 model that reports its second row as disabled, to see how the table builds cells for
// such a row.
struct DisabledRows : DefaultTableModel {
	DisabledRows() : DefaultTableModel(2, 2) {}
	bool isRowDisabled(int row) const override { return row == 1; }
};

TEST(TableTest, HeaderAndDisabledRows)
{
	Reference<DisabledRows> model = new DisabledRows();
	model->setColumnName(0, "Name");
	model->setValueAt("n0", 0, 0);
	Reference<Table> table = new Table(model.get());
	table->setHeaderVisible(true);
	auto* header = dynamic_cast<SimpleLabel*>(table->getCellComponent(0, -1));
	ASSERT_TRUE(header);
	EXPECT_EQ(header->getText(), "Name");
	// Column 1 was given no name, so its header shows the letter.
	EXPECT_EQ(dynamic_cast<SimpleLabel*>(table->getCellComponent(1, -1))->getText(), "B");
	auto* empty = dynamic_cast<SimpleLabel*>(table->getCellComponent(1, 0));
	ASSERT_TRUE(empty) << "a null value still gets a cell";
	EXPECT_EQ(empty->getText(), "");
	// A disabled row's cell is cast to Label because its style name is what the test needs to
	// read.
	auto* disabled = dynamic_cast<Label*>(table->getCellComponent(0, 1));
	ASSERT_TRUE(disabled);
	EXPECT_EQ(disabled->getStyleName(), "DisabledRowElement");
	// The header counts as a row of components: 2 columns times 3 rows.
	EXPECT_EQ(table->getComponentCount(), 6);
}

TEST(TableTest, FlagsFireEveryTimeAndSelectionInputFiresOnce)
{
	test::RecordedApplication r;
	Reference<Table> table = new Table(new DefaultTableModel(1, 4));
	table->registerToApp(r.app.get());
	// Takes out the lines recorded by registration, so that the next take returns the flag changes
	// alone.
	r.changes->take();
	table->setHeaderVisible(true);
	table->setHeaderVisible(true);
	EXPECT_EQ(r.changes->take(), Lines({"property Table[1] 61", "property Table[1] 61"}));
	// Without multiple selection rows 1 and 3 could not both stay selected. The change recorded by
	// the mode switch is taken out before the input is sent.
	table->getSelectionModel()->setSelectionMode(ListSelectionModel::MULTIPLE_SELECTION);
	r.changes->take();
	// The -2 stands for a bad row in client input. The valid rows must still be selected, and the
	// three entries together give one recorded change.
	Reference<OVKIntVector> rows = new OVKIntVector({1, 3, -2});
	table->processInput(prop::SELECTION, rows.get());
	EXPECT_EQ(r.changes->take(), Lines({"property Table[1] 174"}));
	EXPECT_TRUE(table->getSelectionModel()->isSelectedIndex(1));
	EXPECT_TRUE(table->getSelectionModel()->isSelectedIndex(3));
	table->processInput(prop::UNSELECTION, rows.get());
	EXPECT_TRUE(table->getSelectionModel()->isSelectionEmpty());
	// Input without a value has to be tolerated, and a null model must not leave the table without
	// one.
	table->processInput(prop::SELECTION, nullptr);
	table->setModel(nullptr);
	EXPECT_NE(table->getModel(), nullptr);
}

TEST(TableTest, RowActionsCarryTheValueAsCommand)
{
	struct Actions : ActionListener {
		void onAction(ActionEvent* e) override { commands.push_back(e->getActionCommand()); }
		Lines commands;
	} actions;
	Reference<Table> table = new Table();
	table->addActionListener(&actions);
	Reference<OVKString> row = new OVKString("row-3");
	table->processInput(prop::ACTION, row.get());
	// An action without a value still fires, with an empty command.
	table->processInput(prop::ACTION, nullptr);
	EXPECT_EQ(actions.commands, Lines({"row-3", ""}));
}

TEST(TableTest, DisposeMarksTheNextRenderFull)
{
	Reference<Application> app = new Application();
	app->doInit();
	Reference<Table> table = new Table();
	app->getContentPane()->add(table.get());
	EXPECT_FALSE(table->isDisposed());
	// The test's Reference keeps the table alive after its parent lets go, so the flag can still
	// be read. It stays set until clearDisposed is called.
	app->getContentPane()->remove(table.get());
	EXPECT_TRUE(table->isDisposed());
	table->clearDisposed();
	EXPECT_FALSE(table->isDisposed());
}

} // namespace
} // namespace ovk
