// The component tree: containment rules, registration order, recorded
// changes, flags, input verification and the render-time property lookup.
#include <gtest/gtest.h>

#include <functional>

#include "tests/webtoolkit/core/application_classes.h"
#include "tests/webtoolkit/core/recording_update_manager.h"
#include "webtoolkit/core/buttons.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/list_components.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/table.h"
#include "webtoolkit/core/text_components.h"

namespace ovk {
namespace {

using Lines = std::vector<std::string>;
using test::Caption;
using test::RecordedApplication;
using test::Toggle;

// A component that notes its init and dispose calls in a shared log.
struct Traced : Row {
	// The log is not owned and must outlive the component, since dispose still writes to it.
	Traced(std::string name, Lines* log) : name_(std::move(name)), log_(log) {}
	void init() override { log_->push_back("init " + name_); }
	void dispose() override { log_->push_back("dispose " + name_); }
	std::string name_;
	Lines* log_;
};

// Tries all 81 pairs, each with a fresh parent and child, so that no earlier child influences the
// answer. A refusal is silent and shows only in the unchanged count.
TEST(ContainmentTest, WhoAcceptsWhom)
{
	// The order matters: these values index both the names and the rows and columns of the table
	// below.
	enum Kind { WINDOW, CONTENT, WINDOW_PANE, SPLIT, ROW, LABEL, SIMPLE_LABEL, BUTTON, TEXT_FIELD };
	// Returns a new object that nobody holds yet; the caller must put it in a Reference at once.
	auto make = [](Kind k) -> Component* {
		switch (k) {
		case WINDOW:
			return new Window();
		case CONTENT:
			return new ContentPane();
		case WINDOW_PANE:
			return new WindowPane();
		case SPLIT:
			return new SplitPane();
		case ROW:
			return new Row();
		case LABEL:
			return new Label();
		case SIMPLE_LABEL:
			return new SimpleLabel();
		case BUTTON:
			return new Button();
		case TEXT_FIELD:
			return new TextField();
		}
		return nullptr;
	};
	const char* names[] = {"Window", "ContentPane", "WindowPane", "SplitPane", "Row", "Label", "SimpleLabel", "Button",
		"TextField"};
	// accepted[parent][child]: whether an empty parent takes the child.
	const bool accepted[9][9] = {
		/* Window      */ {0, 0, 0, 0, 0, 0, 0, 0, 0},  // holds its own content pane already
		/* ContentPane */ {0, 1, 1, 1, 1, 1, 1, 1, 1},
		/* WindowPane  */ {0, 1, 0, 1, 1, 1, 1, 1, 1},
		/* SplitPane   */ {0, 1, 0, 1, 1, 1, 1, 1, 1},
		/* Row         */ {0, 0, 0, 0, 1, 1, 1, 1, 1},
		/* Label       */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
		/* SimpleLabel */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
		/* Button      */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
		/* TextField   */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
	};
	for (int p = 0; p < 9; ++p)
		for (int c = 0; c < 9; ++c) {
			Reference<Component> parent = make(Kind(p));
			Reference<Component> child = make(Kind(c));
			// Compared with the earlier count and not with zero, because a new Window already has
			// one child.
			int before = parent->getComponentCount();
			parent->add(child.get());
			EXPECT_EQ(parent->getComponentCount() == before + 1, accepted[p][c]) << names[p] << " <- " << names[c];
		}
}

TEST(ContainmentTest, CountsOfChildren)
{
	Reference<Window> window = new Window();
	ASSERT_EQ(window->getComponentCount(), 1);
	ContentPane* content = window->getContent();
	ASSERT_TRUE(content);
	// Adding is refused while the window has its content pane. Replacing that pane takes
	// setContent, as below.
	window->add(new ContentPane());
	EXPECT_EQ(window->getComponentCount(), 1) << "a second content pane is refused";
	Reference<ContentPane> other = new ContentPane();
	window->setContent(other.get());
	EXPECT_EQ(window->getContent(), other.get());

	// The window has let go of its first pane, so the old pointer must not be used any more.
	content = other.get();
	content->add(new WindowPane());
	content->add(new Row());
	content->add(new WindowPane());
	content->add(new Column());
	// Of the four added children only the Column is refused: the Row already fills the one
	// ordinary place, and window panes do not count towards it.
	EXPECT_EQ(content->getComponentCount(), 3) << "floating panes and one ordinary child";

	Reference<WindowPane> pane = new WindowPane();
	pane->add(new Row());
	pane->add(new Row());
	EXPECT_EQ(pane->getComponentCount(), 1);
	Reference<SplitPane> split = new SplitPane();
	for (int i = 0; i < 3; ++i)
		split->add(new Row());
	// The third row is refused, as a split pane has room for two.
	EXPECT_EQ(split->getComponentCount(), 2);
	Reference<ContentPane> inRow = new ContentPane();
	Reference<Row> row = new Row();
	row->add(inRow.get());
	EXPECT_EQ(row->getComponentCount(), 0) << "a content pane refuses a Row parent";
}

// An index past the end appends and index 0 inserts in front, so the order becomes d, a, b, c.
TEST(ComponentTreeTest, InsertPositionsAndMoves)
{
	Reference<Row> row = new Row(), other = new Row();
	Reference<Label> a = new Label("a"), b = new Label("b"), c = new Label("c"), d = new Label("d");
	row->add(a.get());
	row->add(b.get());
	row->add(c.get(), 5);
	row->add(d.get(), 0);
	ASSERT_EQ(row->getComponentCount(), 4);
	EXPECT_EQ(row->getComponent(0), d.get());
	EXPECT_EQ(row->getComponent(3), c.get());
	// No removal is needed first: adding a child to a new parent takes it out of the old one.
	other->add(d.get());
	EXPECT_EQ(row->indexOf(d.get()), -1);
	EXPECT_EQ(d->getParent(), other.get());
	// Depth counts the component itself, so one without a parent has depth 1.
	EXPECT_EQ(other->getDepth(), 1);
	EXPECT_EQ(d->getDepth(), 2);
	EXPECT_TRUE(other->isAncestorOf(d.get()));
	EXPECT_FALSE(row->isAncestorOf(d.get()));
	// Indices out of range are ignored, so a, b and c all remain.
	row->remove(7);
	row->remove(-1);
	EXPECT_EQ(row->getComponentCount(), 3);
	row->removeAll();
	EXPECT_EQ(a->getParent(), nullptr);
}

// Closing a cycle would make walks up or down the tree endless. It is tried by adding an ancestor,
// by adding a component to itself and by replacing a child with an ancestor.
TEST(ComponentTreeTest, NoComponentBecomesItsOwnAncestor)
{
	Reference<Row> top = new Row(), middle = new Row(), leaf = new Row();
	top->add(middle.get());
	middle->add(leaf.get());
	leaf->add(top.get());
	leaf->add(leaf.get());
	// The refusal has to come before the old child is taken out, or the slot would lose its leaf.
	middle->replaceChild(top.get(), 0);
	EXPECT_EQ(leaf->getComponentCount(), 0);
	EXPECT_EQ(middle->getComponent(0), leaf.get());
	EXPECT_EQ(top->getParent(), nullptr);
	EXPECT_EQ(leaf->getDepth(), 3);
}

TEST(ComponentTreeTest, RemovingTheLastHolderKeepsTheChildAliveThroughItsRemoval)
{
	Lines log;
	RecordedApplication r;
	r.app->doInit();
	Reference<Row> parent = new Row();
	r.app->getContentPane()->add(parent.get());
	// Kept as a plain pointer so that the test itself does not keep the child alive.
	auto* child = new Traced("child", &log);
	parent->add(child);  // the parent's reference is the only one
	// Taking the child out drops its last reference. The dispose line in the log shows that the
	// override was still reached, so the child must be kept until its removal is complete.
	parent->remove(0);
	EXPECT_EQ(log, Lines({"init child", "dispose child"}));
}

TEST(ComponentTreeTest, VisibleChildren)
{
	Reference<Row> row = new Row();
	Reference<Label> shown1 = new Label(), hidden = new Label(), shown2 = new Label();
	for (Label* l : {shown1.get(), hidden.get(), shown2.get()})
		row->add(l);
	hidden->setVisible(false);
	// Starts with an unrelated label to show that the call replaces the contents of the vector:
	// two entries come back, not three.
	std::vector<Reference<Component>> visible = {new Label()};
	row->getVisibleComponents(visible);
	EXPECT_EQ(visible.size(), 2u);
	// These positions count visible children only: shown2 is child 2 of the row but visible child
	// 1.
	EXPECT_EQ(row->getVisibleChild(1), shown2.get());
	EXPECT_EQ(row->getVisibleChild(2), nullptr);
	EXPECT_EQ(row->visibleIndexOf(hidden.get()), -1);
	EXPECT_EQ(row->visibleIndexOf(shown2.get()), 1);
	EXPECT_TRUE(row->isLastVisibleChild(shown2.get()));
	EXPECT_FALSE(row->isLastVisibleChild(hidden.get()));
	// Now the last two children are hidden, and the search has to go back past both of them to the
	// first.
	shown2->setVisible(false);
	EXPECT_EQ(row->getLastVisibleChild(), shown1.get());
}

// A component can rely on its parent being registered during its own init and dispose, because the
// way in goes from the top down and the way out from the leaf up.
TEST(RegistrationTest, ParentsRegisterFirstAndUnregisterLast)
{
	Lines log;
	RecordedApplication r;
	r.app->doInit();
	Reference<Traced> top = new Traced("top", &log);
	top->add(new Traced("middle", &log));
	top->getComponent(0)->add(new Traced("leaf", &log));
	// One add registers the whole subtree, which was built beforehand while nothing in it had an
	// application.
	r.app->getContentPane()->add(top.get());
	// The window is 1 and its content pane 2.
	EXPECT_EQ(top->getRenderID(), "3");
	EXPECT_EQ(top->getComponent(0)->getRenderID(), "4");
	EXPECT_EQ(top->getComponent(0)->getComponent(0)->getRenderID(), "5");
	EXPECT_EQ(log, Lines({"init top", "init middle", "init leaf"}));
	EXPECT_EQ(r.app->getComponentByRenderID("5").get(), top->getComponent(0)->getComponent(0));
	log.clear();
	// Only the link to the content pane is cut. The subtree stays together, so its children can
	// still be reached through top below.
	r.app->getContentPane()->remove(top.get());
	EXPECT_EQ(log, Lines({"dispose leaf", "dispose middle", "dispose top"}));
	EXPECT_FALSE(r.app->getComponentByRenderID("3"));
	EXPECT_FALSE(r.app->getComponentByRenderID("5"));
	EXPECT_FALSE(top->isRegistered());
	EXPECT_FALSE(top->getComponent(0)->getComponent(0)->isRegistered());
}

// The application is not initialised, so generated ids start at 1. The first row keeps the 77 it
// was given, the second asks for the same id and gets 1 instead, and the third, which asks for
// none, gets 2.
TEST(RegistrationTest, IdsAreKeptWhenFreeAndRenewedWhenTaken)
{
	RecordedApplication r;
	Reference<Row> a = new Row(), b = new Row(), c = new Row();
	a->assignRenderID("77");
	a->registerToApp(r.app.get());
	EXPECT_EQ(a->getRenderID(), "77");
	b->assignRenderID("77");
	b->registerToApp(r.app.get());
	EXPECT_EQ(b->getRenderID(), "1");
	c->registerToApp(r.app.get());
	EXPECT_EQ(c->getRenderID(), "2");
	EXPECT_EQ(r.app->getComponentByRenderID("77").get(), a.get());
	Reference<Application> other = new Application();
	// The row still belongs to the first application, so this call must change nothing.
	c->registerToApp(other.get());
	EXPECT_EQ(c->getApplication(), r.app.get()) << "no re-registration with another application";
}

// Registering alone does not initialise. Init and dispose then have to alternate: a repeated
// doInit is ignored, and only a dispose makes the next one count.
TEST(RegistrationTest, ADisposedComponentCanBeInitialisedAgain)
{
	Lines log;
	RecordedApplication r;
	Reference<Traced> t = new Traced("t", &log);
	t->registerToApp(r.app.get());
	t->doDispose();
	EXPECT_TRUE(log.empty()) << "never initialised: nothing to dispose";
	t->doInit();
	t->doInit();
	t->doDispose();
	t->doInit();
	EXPECT_EQ(log, Lines({"init t", "dispose t", "init t"}));
}

TEST(RecordedChangesTest, TreeAndPropertyChanges)
{
	RecordedApplication r;
	r.app->doInit();
	// Taking the records also empties them, so the lines from doInit do not appear in the first
	// step.
	r.changes->take();
	Component* content = r.app->getContentPane();
	Reference<Row> row = new Row(), other = new Row();
	Reference<Label> label = new Label();

	// The steps build on each other and must keep their order. The window and content pane have
	// ids 1 and 2, so row, label and other become 3, 4 and 5 as they are added.
	struct Step {
		const char* what;
		std::function<void()> act;
		Lines expected;
	} steps[] = {
		{"add", [&] { content->add(row.get()); }, {"add ContentPane[2] Row[3]"}},
		{"add child", [&] { row->add(label.get()); }, {"add Row[3] Label[4]"}},
		{"property", [&] { label->setText("x"); }, {"property Label[4] 213"}},
		{"same name", [&] { label->setStyleName(""); }, {}},
		{"style name", [&] { label->setStyleName("s"); }, {"property Label[4] 197"}},
		{"hide", [&] { label->setVisible(false); }, {"visible Label[4]"}},
		{"hide again", [&] { label->setVisible(false); }, {}},
		{"layout data", [&] { label->setLayoutData(new RowLayoutData()); }, {"layout Label[4]"}},
		{"move",
			[&] {
				// The new row joins the tree first and gets id 5. The label then moves into it,
				// which is recorded as a removal followed by an addition, and it keeps its id 4.
				row->add(other.get());
				other->add(label.get());
			},
			{"add Row[3] Row[5]", "remove Row[3] Label[4]", "add Row[5] Label[4]"}},
		{"remove", [&] { content->remove(row.get()); }, {"remove ContentPane[2] Row[3]"}},
		{"unregistered", [&] { row->setEnabled(false); }, {}},
		{"focus", [&] { r.app->setFocusedComponent(content); }, {"application 59"}},
		{"style sheet", [&] { r.app->setStyleSheet(new StyleSheet()); }, {"refresh"}},
	};
	for (Step& step : steps) {
		// Taking the records after each step leaves none for the next, so a step with an empty
		// list proves that it recorded nothing.
		step.act();
		EXPECT_EQ(r.changes->take(), step.expected) << step.what;
	}
}

// Values are compared by identity. Three calls give two lines: the first red and the new object of
// the same colour are changes, the repeated pointer is not.
TEST(RecordedChangesTest, TheSameObjectAgainIsNoChangeButEqualValuesAre)
{
	RecordedApplication r;
	Reference<Label> label = new Label();
	label->registerToApp(r.app.get());
	r.changes->take();
	Reference<Color> red = new Color(0xff0000u);
	label->setBackground(red.get());
	label->setBackground(red.get());
	label->setBackground(new Color(0xff0000u));
	EXPECT_EQ(r.changes->take(), Lines({"property Label[1] 12", "property Label[1] 12"}));
}

// Row, a and b have ids 3, 4 and 5 here, which the recorded lines below refer to.
TEST(ReplaceChildTest, RefusedNullAndRealReplacements)
{
	RecordedApplication r;
	r.app->doInit();
	Reference<Row> row = new Row();
	r.app->getContentPane()->add(row.get());
	Reference<Label> a = new Label("a"), b = new Label("b");
	row->add(a.get());
	row->add(b.get());
	r.changes->take();

	// A Row does not take a content pane. The check has to come before the old child is removed,
	// so a stays registered and no change is recorded.
	Reference<ContentPane> refused = new ContentPane();
	row->replaceChild(refused.get(), 0);
	EXPECT_EQ(row->getComponent(0), a.get()) << "a refused child changes nothing";
	EXPECT_TRUE(a->isRegistered());
	EXPECT_TRUE(r.changes->take().empty());

	Reference<Label> c = new Label("c");
	row->replaceChild(c.get(), 0);
	EXPECT_EQ(row->getComponent(0), c.get());
	EXPECT_EQ(a->getParent(), nullptr);
	EXPECT_FALSE(a->isRegistered());
	EXPECT_TRUE(c->isRegistered());
	// The old child leaves before the new one enters, and the newcomer gets the next id, 6.
	EXPECT_EQ(r.changes->take(), Lines({"remove Row[3] Label[4]", "add Row[3] Label[6]"}));

	row->replaceChild(nullptr, 1);
	EXPECT_EQ(row->getComponentCount(), 1) << "a null child removes the slot";
	EXPECT_EQ(r.changes->take(), Lines({"remove Row[3] Label[5]"}));

	// The row now holds c and b. Putting b into slot 0 removes c and also empties b's own slot 1,
	// so a single child is left.
	row->add(b.get());
	row->replaceChild(b.get(), 0);
	ASSERT_EQ(row->getComponentCount(), 1) << "a sibling moved into another slot leaves its own";
	EXPECT_EQ(row->getComponent(0), b.get());
	// Slot 3 does not exist, so the call is ignored and a is not appended.
	row->replaceChild(a.get(), 3);
	EXPECT_EQ(row->getComponent(0), b.get());
}

TEST(FlagsTest, FocusIndexVisibilityAndInputVerification)
{
	RecordedApplication r;
	Reference<Row> outer = new Row();
	Reference<Button> button = new Button();
	outer->add(button.get());
	outer->registerToApp(r.app.get());
	r.changes->take();
	// The value is 32773. Bit 15 is not kept, which leaves 5.
	button->setFocusTraversalIndex((1 << 15) + 5);
	EXPECT_EQ(button->getFocusTraversalIndex(), 5);
	button->setFocusTraversalIndex(5);
	EXPECT_EQ(r.changes->take().size(), 2u) << "fires also when unchanged";
	EXPECT_TRUE(button->isFocusTraversalParticipant());

	// The answer depends on the button and on each ancestor. The outer row is restored after each
	// check, so every refusal has a single cause.
	EXPECT_TRUE(button->verifyInput(prop::CLICK, nullptr));
	outer->setEnabled(false);
	EXPECT_FALSE(button->verifyInput(prop::CLICK, nullptr)) << "a disabled ancestor refuses the input";
	outer->setEnabled(true);
	outer->setVisible(false);
	EXPECT_FALSE(button->verifyInput(prop::CLICK, nullptr)) << "a hidden ancestor refuses the input";
	outer->setVisible(true);
	button->setEnabled(false);
	EXPECT_FALSE(button->verifyInput(prop::CLICK, nullptr));
}

// Adds one source at a time, from the weakest to the strongest, so each answer shows that the
// newer source hides the older one.
TEST(RenderPropertyTest, OwnValueThenSharedStyleThenStyleSheet)
{
	RecordedApplication r;
	Reference<Label> label = new Label();
	// Nothing is set yet, so the caller's default comes back.
	EXPECT_EQ(label->getRenderStringProperty(prop::TEXT, "default"), "default");
	Reference<StyleSheet> sheet = new StyleSheet();
	Reference<Style> named = new Style();
	named->setStringProperty(prop::TEXT, "sheet");
	named->setStringProperty(prop::ICON, "sheet.png");
	named->setIndexedProperty(prop::COLUMN_WIDTH, 1, new Extent(9));
	sheet->addStyle("Label", "big", named.get());
	r.app->setStyleSheet(sheet.get());
	label->setStyleName("big");
	EXPECT_EQ(label->getRenderStringProperty(prop::TEXT), "") << "without an application no sheet is asked";
	// The style name was set earlier, but the sheet is reached through the application, so its
	// text appears only now.
	label->registerToApp(r.app.get());
	EXPECT_EQ(label->getRenderStringProperty(prop::TEXT), "sheet");
	Reference<Style> shared = new Style();
	shared->setStringProperty(prop::TEXT, "shared");
	label->setStyle(shared.get());
	EXPECT_EQ(label->getRenderStringProperty(prop::TEXT), "shared");
	label->setText("own");
	EXPECT_EQ(label->getRenderStringProperty(prop::TEXT), "own");
	// The lookup goes on for each property separately: neither the label nor the shared style has
	// an icon, so the sheet still supplies it.
	EXPECT_EQ(label->getRenderStringProperty(prop::ICON), "sheet.png");
	EXPECT_EQ(label->getText(), "own");
	// The indexed lookup returns a general object, hence the cast. Index 1 must match the one set
	// on the named style.
	EXPECT_EQ(dynamic_cast<Extent*>(label->getRenderIndexedProperty(prop::COLUMN_WIDTH, 1))->getValue(), 9);
	EXPECT_EQ(label->getRenderIntProperty(prop::SIZE, 7), 7);
	EXPECT_TRUE(label->getRenderBoolProperty(prop::LINE_WRAP, true));
	EXPECT_TRUE(label->getRenderLayoutDirection()->isLeftToRight()) << "the application's direction at the root";
}

// Another class of an application's own, which states no kind of its own.
class Dialog : public WindowPane {};

// A lookup tries the component's own class name and then each base up to Component. Toggle,
// Caption and Dialog state no kind, so their chains begin at the nearest toolkit class.
TEST(StyleLookupTest, ClassChains)
{
	struct Case {
		Reference<Component> component;
		std::vector<std::string> chain;
	} cases[] = {
		{new PasswordField(), {"PasswordField", "TextField", "TextComponent", "Component"}},
		{new TextArea(), {"TextArea", "TextComponent", "Component"}},
		{new WindowPane(), {"WindowPane", "FloatingPane", "Pane", "Component"}},
		{new SplitPane(), {"SplitPane", "Pane", "Component"}},
		{new RadioButton(), {"RadioButton", "ToggleButton", "AbstractButton", "Component"}},
		{new CheckBox(), {"CheckBox", "ToggleButton", "AbstractButton", "Component"}},
		{new Button(), {"Button", "AbstractButton", "Component"}},
		{new Grid(), {"Grid", "Component"}},
		{new SimpleLabel(), {"SimpleLabel", "Component"}},
		{new Window(), {"Window", "Component"}},
		{new ListBox(), {"ListBox", "AbstractListComponent", "Component"}},
		{new SelectField(), {"SelectField", "AbstractListComponent", "Component"}},
		{new TextField(), {"TextField", "TextComponent", "Component"}},
		{new ContentPane(), {"ContentPane", "Pane", "Component"}},
		{new FloatingPane(), {"FloatingPane", "Pane", "Component"}},
		{new Row(), {"Row", "Component"}},
		{new Column(), {"Column", "Component"}},
		{new Label(), {"Label", "Component"}},
		{new Table(), {"Table", "Component"}},
		{new Toggle(), {"ToggleButton", "AbstractButton", "Component"}},
		{new Component(), {"Component"}},
		{new Caption(), {"Label", "Component"}},
		{new Dialog(), {"WindowPane", "FloatingPane", "Pane", "Component"}},
	};
	for (const Case& c : cases) {
		// Removing the names one by one from the front shows the order.
		std::vector<Reference<Style>> styles;
		// Each name gets a style of its own, so the pointer returned tells which name matched. The
		// vector keeps the styles alive after the map drops them, so no address can be used again.
		Reference<StyleMap> map = new StyleMap();
		for (const std::string& type : c.chain) {
			styles.push_back(new Style());
			map->addStyle(type, styles.back().get());
		}
		for (size_t i = 0; i < c.chain.size(); ++i) {
			EXPECT_EQ(c.component->getStyleFromMap(*map), styles[i].get()) << c.chain[0] << " at " << c.chain[i];
			// Adding a null style removes the entry, and the next lookup must fall to the
			// following name. For a TextArea the answers are TextArea, TextComponent and Component
			// in turn.
			map->addStyle(c.chain[i], nullptr);
		}
		// With every name of the chain removed there is nothing left to find, which also shows
		// that no name is missing from the list.
		EXPECT_EQ(c.component->getStyleFromMap(*map), nullptr) << c.chain[0];
	}
}

}  // namespace
}  // namespace ovk
