// Buttons and radio groups, window panes closing, split panes, grids and
// text inputs.
#include <gtest/gtest.h>

#include "tests/webtoolkit/core/recording_listeners.h"
#include "tests/webtoolkit/core/recording_update_manager.h"
#include "webtoolkit/core/buttons.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/text_components.h"

namespace ovk {
namespace {

using test::Actions;
using test::Changes;

// Covers which constructors store a text and which input fires an action. The command is read when
// the click arrives, so the first click carries an empty one and the second carries "ok".
TEST(ButtonTest, ConstructionAndInput)
{
	Reference<Button> empty = new Button(""), plain = new Button();
	EXPECT_NE(empty->getProperty(prop::TEXT), nullptr) << "a push button stores even an empty text";
	EXPECT_EQ(plain->getProperty(prop::TEXT), nullptr);
	Reference<RadioButton> radio = new RadioButton("");
	EXPECT_EQ(radio->getProperty(prop::TEXT), nullptr) << "a radio button skips an empty text";
	Reference<Button> icon = new Button("t", "i.png");
	EXPECT_EQ(icon->getIcon(), "i.png");
	EXPECT_FALSE(icon->isLineWrap());

	Actions actions;
	icon->addActionListener(&actions);
	icon->processInput(prop::CLICK, nullptr);
	icon->setActionCommand("ok");
	icon->processInput(prop::CLICK, nullptr);
	// A push button does not react to the selected input: it adds no third command below.
	icon->processInput(prop::SELECTED, nullptr);
	EXPECT_EQ(actions.commands, std::vector<std::string>({"", "ok"}));
}

TEST(ToggleButtonTest, StateChangesFireOnce)
{
	Reference<CheckBox> box = new CheckBox("c");
	Changes changes;
	box->addChangeListener(&changes);
	// A new check box is not selected, so setting false again is no change and must not fire.
	box->setSelected(false);
	EXPECT_EQ(changes.count, 0);
	box->setSelected(true);
	EXPECT_EQ(changes.count, 1);
	box->processInput(prop::SELECTED, nullptr);
	EXPECT_TRUE(box->isSelected()) << "a selected input without value changes nothing";
	Reference<OVKBoolean> off = new OVKBoolean(false);
	// The new state is taken from the boolean value, so a client can switch the box off as well as
	// on.
	box->processInput(prop::SELECTED, off.get());
	EXPECT_FALSE(box->isSelected());
	// The icon paths are C strings, so they are compared by content and not by address.
	EXPECT_STREQ(box->stateIcons().on, "/ovk/core/img/CheckBoxOn.gif");
	EXPECT_STREQ(RadioButton().stateIcons().rollover, "/ovk/core/img/RadioButtonRolloverOn.gif");
}

TEST(RadioGroupTest, OneSelectedAtATime)
{
	Reference<ButtonGroup> group = new ButtonGroup();
	Reference<RadioButton> a = new RadioButton("a"), b = new RadioButton("b"), c = new RadioButton("c");
	Changes ca, cb, cc;
	a->addChangeListener(&ca);
	b->addChangeListener(&cb);
	c->addChangeListener(&cc);
	// Joining an unselected button to the group selects nothing, so getSelected stays null until
	// the first setSelected.
	for (RadioButton* r : {a.get(), b.get(), c.get()})
		r->setGroup(group.get());
	EXPECT_EQ(group->getSelected(), nullptr);
	a->setSelected(true);
	// Selecting b goes through the group, which deselects a. That gives a its second change event,
	// while c was not selected before and gets none.
	b->setSelected(true);
	EXPECT_EQ(group->getSelected(), b.get());
	EXPECT_FALSE(a->isSelected());
	EXPECT_FALSE(c->isSelected());
	EXPECT_EQ(ca.count, 2) << "selected, then deselected";
	EXPECT_EQ(cc.count, 0);

	Reference<RadioButton> selected = new RadioButton("d");
	selected->setSelected(true);
	// The button arrives already selected and takes over from b, which keeps the rule of at most
	// one selected button.
	selected->setGroup(group.get());
	EXPECT_FALSE(b->isSelected()) << "adding a selected button deselects the others";

	// Without a group a radio button can be switched on and off by itself.
	Reference<RadioButton> loose = new RadioButton("e");
	loose->setSelected(true);
	loose->setSelected(false);
	EXPECT_FALSE(loose->isSelected());
}

// A button points to its group without keeping it alive, so the group has to clear that pointer on
// every way out: when one button is removed, when the group is destroyed and when it is cleared.
TEST(RadioGroupTest, ADroppedGroupLeavesNoPointerBehind)
{
	Reference<RadioButton> a = new RadioButton("a"), b = new RadioButton("b");
	{
		// The inner scope holds the only Reference to the group, so the group is destroyed at the
		// closing brace while b still belongs to it.
		Reference<ButtonGroup> group = new ButtonGroup();
		a->setGroup(group.get());
		b->setGroup(group.get());
		group->removeButton(a.get());
		EXPECT_EQ(a->getGroup(), nullptr);
		EXPECT_EQ(b->getGroup(), group.get());
	}
	EXPECT_EQ(b->getGroup(), nullptr) << "the group's end clears its buttons' pointers";
	// With a stale pointer this call would reach into the destroyed group.
	b->setSelected(true);  // no group left to reach
	Reference<ButtonGroup> other = new ButtonGroup();
	b->setGroup(other.get());
	// The group lives on here, so it is clear that empties the pointer and not the destructor.
	other->clear();
	EXPECT_EQ(b->getGroup(), nullptr);
}

TEST(RadioGroupTest, AButtonHeldOnlyByItsGroupSurvivesMovingGroups)
{
	Reference<ButtonGroup> first = new ButtonGroup(), second = new ButtonGroup();
	// The test takes no Reference of its own, so the first group's list holds the only count.
	auto* button = new RadioButton("r");
	button->setGroup(first.get());
	// The move must not let the count fall to zero between leaving the first group and joining the
	// second, or the button would be deleted while its own setGroup is still running.
	button->setGroup(second.get());
	ASSERT_EQ(second->getButtons().size(), 1u);
	EXPECT_EQ(second->getButtons()[0].get(), button);
	EXPECT_TRUE(first->getButtons().empty());
}

TEST(ButtonGroupTest, RenderIdFromTheApplication)
{
	Reference<Application> app = new Application();
	// The id comes from the application passed in, whose first one is "1". A group built without
	// an application has an empty id.
	Reference<ButtonGroup> group = new ButtonGroup(app.get());
	EXPECT_EQ(group->getRenderID(), "1");
	EXPECT_EQ(ButtonGroup().getRenderID(), "");
}

// Notes whether the pane still has a parent at the moment of the event, since the test can no
// longer find that out after the close has taken effect.
struct Closing : WindowPaneListener {
	void windowPaneClosing(WindowPaneEvent* e) override
	{
		hadParent = e->getWindowPane()->getParent() != nullptr;
		++count;
	}
	int count = 0;
	bool hadParent = false;
};

TEST(WindowPaneTest, UserCloseInItsThreeModes)
{
	// Operation 0 takes the pane out of its parent, 1 keeps it but hides it, and 2 leaves it as it
	// is. An unknown number such as 7 acts like 2.
	struct Case {
		int operation;
		bool stillChild, visible;
	} cases[] = {{0, false, true}, {1, true, false}, {2, true, true}, {7, true, true}};
	for (const Case& c : cases) {
		Reference<ContentPane> content = new ContentPane();
		auto* pane = new WindowPane();  // held only by its parent
		content->add(pane);
		Closing closing;
		pane->addWindowPaneListener(&closing);
		// Operation 0 is not set explicitly, so that case also checks that removal is the default.
		if (c.operation)
			pane->setDefaultCloseOperation(c.operation);
		// A plain string is enough: the close is triggered by which input arrives, not by its
		// value.
		Reference<OVKString> anything = new OVKString("x");
		pane->processInput(prop::INPUT_CLOSE, anything.get());
		EXPECT_EQ(closing.count, 1) << c.operation;
		EXPECT_TRUE(closing.hadParent) << "listeners see the pane still in place";
		EXPECT_EQ(content->getComponentCount() == 1, c.stillChild) << c.operation;
		// A removed pane may already be deleted, because its parent held the only Reference. It is
		// therefore read only while it is still a child.
		if (c.stillChild) {
			EXPECT_EQ(pane->isVisible(), c.visible) << c.operation;
		}
	}
	Reference<WindowPane> orphan = new WindowPane();
	// A pane without a parent has nothing to be removed from, so the default close leaves it
	// visible.
	orphan->userClose();
	EXPECT_TRUE(orphan->isVisible());
}

TEST(WindowPaneTest, DefaultsAndInput)
{
	Reference<WindowPane> pane = new WindowPane("Title", new Extent(300), nullptr);
	EXPECT_EQ(pane->getTitle(), "Title");
	EXPECT_EQ(pane->getWidth()->cssVal(), "300px");
	EXPECT_EQ(pane->getHeight(), nullptr);
	EXPECT_TRUE(pane->isClosable());
	EXPECT_TRUE(pane->isMovable());
	EXPECT_TRUE(pane->isResizable());
	EXPECT_EQ(pane->getContainerIdPart(), "_float_");
	// A z-index input without a value reads as 0.
	pane->processInput(prop::Z_INDEX, nullptr);
	EXPECT_EQ(pane->getZIndex(), 0);
	Reference<OVKInteger> z = new OVKInteger(4);
	pane->processInput(prop::Z_INDEX, z.get());
	EXPECT_EQ(pane->getZIndex(), 4);
	Reference<Extent> x = new Extent(20);
	pane->processInput(prop::POSITION_X, x.get());
	// The position is the very object that was sent in, which the address comparison shows.
	EXPECT_EQ(pane->getPositionX(), x.get());
	// An integer is sent where an Extent is expected; the earlier position must survive.
	pane->processInput(prop::POSITION_X, z.get());
	EXPECT_EQ(pane->getPositionX(), x.get()) << "a value of the wrong kind is dropped";
}

TEST(WindowPaneTest, ShowPutsThePaneIntoTheContentPane)
{
	Reference<Application> app = new Application();
	Reference<WindowPane> pane = new WindowPane();
	pane->setVisible(false);
	// Before doInit there is no content pane to add to, so show does nothing and does not set the
	// visible flag either. After doInit the same call adds the pane and makes it visible.
	pane->show(app.get());
	EXPECT_FALSE(pane->isVisible()) << "no window yet";
	app->doInit();
	pane->show(app.get());
	EXPECT_EQ(pane->getParent(), app->getContentPane());
	EXPECT_TRUE(pane->isVisible());
}

TEST(SplitPaneTest, SeparatorRulesAndDefaults)
{
	Reference<SplitPane> split = new SplitPane(SplitPane::HORIZONTAL_LEFT_RIGHT, new Extent(50, Extent::PERCENT));
	// The constructor was given 50%, which the separator position refuses, so it stays unset and
	// the first case starts from null.
	EXPECT_EQ(split->getSeparatorPosition(), nullptr);
	// A position is stored only if it is in pixels and not negative; 0 is the smallest one
	// allowed. The order matters: the last case sends null after 120px was stored and expects
	// 120px to remain.
	struct Case {
		Reference<Extent> extent;
		bool stored;
	} cases[] = {
		{new Extent(50, Extent::PERCENT), false},
		{new Extent(-10), false},
		{new Extent(0), true},
		{new Extent(120), true},
		{nullptr, false},
	};
	for (const Case& c : cases) {
		// A Reference and not a raw pointer, because storing a new position may release the old
		// one before it is compared.
		Reference<Extent> before = split->getSeparatorPosition();
		split->processInput(prop::SEPARATOR_POSITION, c.extent.get());
		EXPECT_EQ(split->getSeparatorPosition(), c.stored ? c.extent.get() : before.get());
	}
	// A width in em is refused just as a percentage is for the position; the same number in pixels
	// is stored.
	split->setSeparatorWidth(new Extent(3, Extent::EM));
	EXPECT_EQ(split->getSeparatorWidth(), nullptr);
	split->setSeparatorWidth(new Extent(3));
	EXPECT_EQ(split->getSeparatorWidth()->cssVal(), "3px");
	EXPECT_FALSE(split->isResizable());
	// With the property cleared, the getter answers with its fallback, 5.
	split->setProperty(prop::ORIENTATION, nullptr);
	EXPECT_EQ(split->getOrientation(), 5);
}

TEST(GridTest, SizeOrientationAndColumnWidths)
{
	Reference<Grid> grid = new Grid(), three = new Grid(3);
	EXPECT_EQ(grid->getSize(), 2);
	EXPECT_EQ(grid->getOrientation(), 0);
	EXPECT_EQ(three->getSize(), 3);
	grid->setColumnWidth(1, new Extent(40));
	EXPECT_EQ(grid->getColumnWidth(1)->cssVal(), "40px");
	// Setting null removes the width, and a column that was not given one reads as null too.
	grid->setColumnWidth(1, nullptr);
	EXPECT_EQ(grid->getColumnWidth(1), nullptr);
	EXPECT_EQ(grid->getColumnWidth(5), nullptr);

	Reference<Application> app = new Application();
	Reference<StyleSheet> sheet = new StyleSheet();
	Reference<Style> style = new Style();
	// The style sets a size that differs from the grid's default of 2, so the two sources can be
	// told apart.
	style->setProperty(prop::SIZE, new OVKInteger(4));
	sheet->addStyle("Grid", "", style.get());
	app->setStyleSheet(sheet.get());
	grid->registerToApp(app.get());
	// The default is passed in as the fallback for when neither the component nor a style has a
	// value. Here the style supplies 4, so the fallback is not used.
	EXPECT_EQ(grid->getRenderIntProperty(prop::SIZE, Grid::kDefaultSize), 4) << "renders with the style's size";
	EXPECT_EQ(grid->getSize(), 2) << "while its own getter sees only its own value";
	Reference<Column> column = new Column();
	column->registerToApp(app.get());
	EXPECT_EQ(column->getRenderProperty(prop::SIZE), nullptr) << "a Grid style does not reach a Column";
}

TEST(LabelTest, TextsAndChildren)
{
	// An empty text is stored as a value of its own, while the constructor without arguments
	// stores nothing.
	Reference<Label> empty = new Label(""), none = new Label();
	EXPECT_NE(empty->getProperty(prop::TEXT), nullptr);
	EXPECT_EQ(none->getProperty(prop::TEXT), nullptr);
	// A label takes no children: the add is ignored and the count stays 0.
	none->add(new Label());
	EXPECT_EQ(none->getComponentCount(), 0);
}

TEST(TextComponentTest, MaximumLengthCutsAtACharacterBoundary)
{
	// The limit counts bytes, and 0 or a negative number means no limit. For "abc" and "é" a limit
	// of 4 would fall between the two bytes of "é", so the cut moves back to 3. The euro sign has
	// three bytes, so with a limit of 2 nothing of it is kept.
	struct Case {
		int maxLength;  // -1: none
		std::string text, stored;
	} cases[] = {
		{5, "abcdefg", "abcde"},
		{0, "abcdefg", "abcdefg"},
		{-1, "abcdefg", "abcdefg"},
		// "é" is two bytes: a cut between them would store half a character.
		{4, "abc\xc3\xa9x", "abc"},
		{5, "abc\xc3\xa9x", "abc\xc3\xa9"},
		{2, "\xe2\x82\xac", ""},
		{3, "a\xf0\x9f\x98\x80", "a"},
	};
	for (const Case& c : cases) {
		Reference<TextField> field = new TextField();
		// The limit has to be set before the text, because it takes effect when a text is stored.
		field->setMaxLength(c.maxLength);
		field->setText(c.text);
		EXPECT_EQ(field->getText(), c.stored) << c.maxLength << " " << c.text;
	}
	Reference<TextField> field = new TextField("long text");
	// Any negative limit is turned into -1, so callers have one number for "no limit".
	field->setMaxLength(-3);
	EXPECT_EQ(field->getMaxLength(), -1);
	field->setMaxLength(2);
	EXPECT_EQ(field->getText(), "long text") << "a new limit does not cut the stored text";
}

TEST(TextComponentTest, InputFiresChangeAndAction)
{
	Reference<TextField> field = new TextField("x", 20);
	// The second constructor argument is the width in columns, expressed in ex here. The TextArea
	// below uses em for both its columns and its rows.
	EXPECT_EQ(field->getWidth()->cssVal(), "20ex");
	Changes changes;
	Actions actions;
	field->addChangeListener(&changes);
	field->addActionListener(&actions);
	// Text input without a value is stored as an empty text and still counts as a change.
	field->processInput(prop::TEXT, nullptr);
	EXPECT_EQ(field->getText(), "");
	EXPECT_EQ(changes.count, 1);
	field->processInput(prop::ACTION, nullptr);
	EXPECT_EQ(actions.commands.size(), 1u);
	Reference<Extent> scroll = new Extent(10);
	// A single-line field drops scroll input, whereas the TextArea below stores the same Extent
	// object.
	field->processInput(prop::HORIZONTAL_SCROLL, scroll.get());
	EXPECT_EQ(field->getPropertyAs<Extent>(prop::HORIZONTAL_SCROLL), nullptr);

	Reference<TextArea> area = new TextArea("t", 40, 5);
	EXPECT_EQ(area->getWidth()->cssVal(), "40em");
	EXPECT_EQ(area->getHeight()->cssVal(), "5em");
	EXPECT_TRUE(area->isMultiline());
	area->processInput(prop::HORIZONTAL_SCROLL, scroll.get());
	EXPECT_EQ(area->getHorizontalScroll(), scroll.get());
	EXPECT_EQ(PasswordField().inputType(), "password");
	EXPECT_EQ(TextField().inputType(), "text");
}

}  // namespace
}  // namespace ovk
