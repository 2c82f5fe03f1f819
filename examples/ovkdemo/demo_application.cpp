/*
 * Builds the demo's window and answers its buttons and its first list. init makes the component
 * tree from the window down and ties each button to one of the application's DemoAction members.
 * When a button is pressed, that member calls a static function here with the application, which
 * works on what the application holds: the label, the field, the first list and the content pane.
 * The label is where most results show, so each new one replaces the last.
 */
#include "examples/ovkdemo/demo_application.h"

#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/list_components.h"
#include "webtoolkit/core/list_models.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/style_sheet_loader.h"
#include "webtoolkit/core/table.h"
#include "webtoolkit/core/table_models.h"
#include "webtoolkit/engine/browser_command_peer.h"
#include "webtoolkit/engine/connection.h"

#include <chrono>
#include <thread>

namespace ovkdemo {

using namespace ovk;

namespace {

// The Column style has no name, while the Title style is asked for by name in init through
// setStyleName, so the two strings must match.
constexpr const char* kStyleSheet = R"(<sheet>
	<style type="Column"><properties><property name="cellSpacing" value="6px"/></properties></style>
	<style name="Title" type="Label"><properties><property name="foreground" value="#336699"/></properties></style>
</sheet>)";

// The local reference keeps the model alive while the ListBox is built from it. The caller gets a
// plain pointer and must hand it to a parent or a Reference.
ListBox* listOf(std::initializer_list<const char*> items)
{
	Reference<DefaultListModel> model = new DefaultListModel();
	for (const char* item : items)
		model->add(new OVKString(item));
	return new ListBox(model.get());
}

Table* demoTable()
{
	Reference<DefaultTableModel> model = new DefaultTableModel();
	model->setColumnNames({"Device", "Address", "State"});
	model->addRow({"router", "192.0.2.1", "up"});
	model->addRow({"printer", "192.0.2.7", "down"});
	return new Table(model.get());
}

// Counts its runs into the label, then finishes.
class CountingTask : public Runnable {
public:
	explicit CountingTask(Label* label) : label_(label) {}
	std::string getClassName() const override { return "CountingTask"; }
	int getCallbackInterval() const override { return DemoApplication::kTaskIntervalMs; }
	void run() override { label_->setText("task run " + std::to_string(++runs_)); }
	// run counts first, so with kTaskRuns at 3 the label goes from "task run 1" to "task run 3"
	// and only then is this true.
	bool isFinished() const override { return runs_ >= DemoApplication::kTaskRuns; }

private:
	// Holds the label for as long as the task exists, whatever becomes of the window.
	Reference<Label> label_;
	int runs_ = 0;
};

// The listener is passed as a plain pointer to a member of the application, not to an object made
// for the button.
Button* button(const std::string& text, ActionListener* listener)
{
	auto* b = new Button(text);
	b->addActionListener(listener);
	return b;
}

}  // namespace

// Made here and not in init, so label() and field() give a component from the start; firstList_
// and content_ stay null until init.
DemoApplication::DemoApplication() : label_(new Label("Type something")), field_(new TextField()) {}

void DemoApplication::init(Reference<Window>& window)
{
	setStyleSheet(StyleSheetLoader::parseString(kStyleSheet));
	window = new Window();
	window->setTitle("Toolkit demo");
	content_ = new ContentPane();
	window->setContent(content_.get());

	Reference<SplitPane> split = new SplitPane(SplitPane::HORIZONTAL_LEFT_RIGHT, new Extent(420));
	content_->add(split.get());
	Reference<Column> column = new Column();
	split->add(column.get());
	Reference<Label> title = new Label("Toolkit demo");
	title->setStyleName("Title");
	column->add(title.get());
	column->add(label_.get());
	field_->setMaxLength(kMaxFieldLength);
	column->add(field_.get());
	column->add(new TextArea("Notes go here", 30, 3));
	Reference<Row> buttons = new Row();
	column->add(buttons.get());
	buttons->add(button("Copy", &copy_));
	buttons->add(button("Slow", &slow_));
	buttons->add(button("Result", &result_));
	buttons->add(button("Task", &task_));
	buttons->add(button("About", &about_));
	buttons->add(button("Open", &open_));
	// The first two lists hold equal items: the browser loads them once.
	firstList_ = listOf({"alpha", "beta", "gamma"});
	// Only this list has a listener: selecting in the other two leaves the label as it is.
	firstList_->addActionListener(&selection_);
	column->add(firstList_.get());
	column->add(listOf({"alpha", "beta", "gamma"}));
	column->add(listOf({"one", "two"}));

	Reference<Grid> grid = new Grid(2);
	split->add(grid.get());
	grid->add(demoTable());
	grid->add(new Label("Grid cell"));
}

void DemoApplication::copyText(DemoApplication& a) { a.label_->setText(a.field_->getText()); }

void DemoApplication::slowAction(DemoApplication& a)
{
	// Long enough for the browser to show its delay message.
	std::this_thread::sleep_for(std::chrono::seconds(2));
	a.label_->setText("slow action done");
}

void DemoApplication::showResult(DemoApplication&) { Connection::showResult(0, "Saved"); }

// Every press queues a task with its own count, so two running together write their numbers over
// each other in the one label.
void DemoApplication::queueTask(DemoApplication& a) { a.enqueueTask(new CountingTask(a.label_.get())); }

void DemoApplication::showSelection(DemoApplication& a)
{
	std::vector<int> indices;
	a.firstList_->getSelectedIndices(indices);
	// With rows 0 and 2 selected the label reads "selected: alpha gamma"; with none, just
	// "selected:".
	std::string text = "selected:";
	for (int index : indices)
		text += " " + a.firstList_->getModel()->get(index)->toString();
	a.label_->setText(text);
}

void DemoApplication::openWindow(DemoApplication& a)
{
	// A browser command: the browser opens the blank page in a new window.
	a.enqueueCommand(new BrowserOpenWindowCommand("?serviceId=OVK.WindowPane.IFrame", "blank"));
}

void DemoApplication::openAbout(DemoApplication& a)
{
	// Modal: until it closes, input to the rest of the window is dropped.
	Reference<WindowPane> pane = new WindowPane("About", new Extent(300), new Extent(120));
	pane->setModal(true);
	pane->add(new Label("A modal window pane"));
	a.content_->add(pane.get());
}

}  // namespace ovkdemo
