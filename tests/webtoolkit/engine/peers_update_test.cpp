/*
 * Changes components that were already rendered, passes the recorded update to their peers and
 * checks which directives come out. The choice under test is between small in-place directives and
 * removing the component to draw it anew, which the peer reports through its set of replaced
 * components. Rows, text fields, labels and windows are covered. Each test renders first where
 * needed, starts a new message, makes its change and only then renders the update, so the reply
 * holds nothing but that change.
 */
#include "render_fixture.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/text_components.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/window_peers.h"
#include "xml_check.h"

#include <functional>
#include <gtest/gtest.h>

namespace ovk {
namespace {

// Directive names of a group, in order, as "processor-suffix:directive".
std::vector<std::string> directives(ServerMessage& message, int group)
{
	std::vector<std::string> out;
	for (const Reference<XMLNode>& part : message.getPartGroup(group)->getChildren()) {
		std::string processor = part->getAttr("processor");
		// Drops the first three characters and everything from the first dot, so "OVKWindowUpdate"
		// becomes "WindowUpdate". A shorter name than three characters would make substr throw.
		processor = processor.substr(3,
			processor.find('.') == std::string::npos ? std::string::npos : processor.find('.') - 3);
		for (const Reference<XMLNode>& d : part->getChildren())
			out.push_back(processor + ":" + d->getName());
	}
	return out;
}

// The first "content" of the first "dom-add" of the reply.
XMLNode* firstAddedContent(ServerMessage& message)
{
	for (const Reference<XMLNode>& part : message.getPartGroup(ServerMessage::UPDATE)->getChildren())
		for (const Reference<XMLNode>& d : part->getChildren())
			if (d->getName() == "dom-add" && !d->getChildren().empty())
				return d->getChildren().front().get();
	// A shared nameless node stands in when nothing was added, so callers can read attributes
	// without a null check and fail on the comparison.
	static XMLNode none("");
	return &none;
}

struct RowTree : test::RenderFixture {
	Reference<Row> row = new Row();
	Reference<Label> a = new Label("A"), b = new Label("B"), last = new Label("L");

	RowTree()
	{
		// The spacing makes the row draw separate spacing cells between its children, which the
		// removal and addition tests depend on.
		row->setCellSpacing(new Extent(4));
		row->add(a.get());
		row->add(b.get());
		row->add(last.get());
		renderAdded(row.get());
		// Later directives land in an empty message, while the render states of this first
		// rendering are kept.
		nextMessage();
	}
};

TEST(PeerUpdate, RowRendersChangesInPlaceOrAnew)
{
	struct Case {
		const char* name;
		std::function<void(RowTree&)> change;
		std::vector<std::string> remove, update;
		bool replaced;
	};
	// Background, border and added or removed children are handled piece by piece and leave the
	// row unreplaced. Alignment and a child's layout data redraw the whole row: one dom-remove,
	// one dom-add, and the row among the replaced.
	const Case cases[] = {
		{"background only", [](RowTree& t) { t.row->setBackground(new Color(0xff0000)); }, {},
			{"DomUpdate:style-update"}, false},
		{"background and no border",
			[](RowTree& t) {
				t.row->setBackground(new Color(0xff0000));
				// A border without a colour still gets its own directive, hence two style updates
				// for two properties.
				t.row->setProperty(prop::BORDER, new Border(1, nullptr, Border::SOLID));
			},
			{}, {"DomUpdate:style-update", "DomUpdate:style-update"}, false},
		{"alignment has no participant", [](RowTree& t) { t.row->setAlignment(new Alignment(4, 0)); },
			{"DomUpdate:dom-remove"}, {"DomUpdate:dom-add"}, true},
		{"child layout data", [](RowTree& t) { t.a->setLayoutData(new RowLayoutData()); }, {"DomUpdate:dom-remove"},
			{"DomUpdate:dom-add"}, true},
		{"remove the last child", [](RowTree& t) { t.row->remove(t.last.get()); },
			{"DomUpdate:dom-remove", "DomUpdate:dom-remove", "DomUpdate:dom-remove"}, {}, false},
		{"add at the end", [](RowTree& t) { t.row->add(new Label("N")); }, {}, {"DomUpdate:dom-add"}, false},
	};
	for (const Case& c : cases) {
		RowTree t;
		c.change(t);
		// With no update recorded this renders nothing, so a change that went unrecorded shows up
		// as empty directive lists.
		t.renderRecordedUpdate(t.row.get());
		EXPECT_EQ(c.remove, directives(*t.message, ServerMessage::REMOVE)) << c.name;
		EXPECT_EQ(c.update, directives(*t.message, ServerMessage::UPDATE)) << c.name;
		EXPECT_EQ(c.replaced, t.lastReplaced.count(t.row.get()) > 0) << c.name;
		EXPECT_EQ("", test::xmllintErrors(t.message->render())) << c.name;
	}
}

TEST(PeerUpdate, RowRemovalTakesTheNewLastChildsSpacing)
{
	RowTree t;
	t.row->remove(t.last.get());
	t.renderRecordedUpdate(t.row.get());
	std::string r = getElementID(t.row.get());
	std::string remove = renderXml(*t.message->getPartGroup(ServerMessage::REMOVE));
	// A spacing cell carries the id of the child before it. Once L is gone B is last, so the
	// spacing between B and L has to go too; L's own spacing id is also targeted.
	for (std::string target : {r + "_cell_" + getElementID(t.last.get()), r + "_spacing_" + getElementID(t.last.get()),
			 r + "_spacing_" + getElementID(t.b.get())})
		EXPECT_NE(std::string::npos, remove.find("target-id=\"" + target + "\"")) << target;
}

TEST(PeerUpdate, RowAddAtTheEndGivesTheOldLastChildItsSpacing)
{
	RowTree t;
	Reference<Label> added = new Label("N");
	t.row->add(added.get());
	t.renderRecordedUpdate(t.row.get());
	std::string r = getElementID(t.row.get());
	// The first directive of the first update part is the dom-add, with one content for the new
	// cell and one for the spacing.
	Reference<XMLNode>
		domAdd = t.message->getPartGroup(ServerMessage::UPDATE)->getChildren().front()->getChildren().front();
	ASSERT_EQ(2u, domAdd->getChildren().size());
	// The new cell goes to the end of the row, so it names no sibling. The spacing then names that
	// cell as its sibling, which is why the cell has to come first.
	EXPECT_EQ(r + "_tr", domAdd->getChildren()[0]->getAttr("parent-id"));
	EXPECT_EQ("", domAdd->getChildren()[0]->getAttr("sibling-id"));
	EXPECT_EQ(r + "_cell_" + getElementID(added.get()), domAdd->getChildren()[1]->getAttr("sibling-id"));
	EXPECT_NE(std::string::npos,
		renderXml(*domAdd->getChildren()[1]).find(r + "_spacing_" + getElementID(t.last.get())));
}

TEST(PeerUpdate, TextFieldTextAndColourInPlaceAlignmentAnew)
{
	struct Case {
		const char* name;
		bool alignment;
		std::vector<std::string> update, postupdate;
	};
	// Text travels as set-text in the postupdate group and colour as a style update. Once
	// alignment changes too, the field is drawn anew and its init replaces both.
	const Case cases[] = {
		{"text and foreground", false, {"DomUpdate:style-update"}, {"TextComponent:set-text"}},
		{"and alignment", true, {"DomUpdate:dom-add"}, {"TextComponent:init"}},
	};
	for (const Case& c : cases) {
		test::RenderFixture f;
		Reference<TextField> field = new TextField("a");
		f.renderAdded(field.get());
		f.nextMessage();
		field->setText("b");
		field->setForeground(new Color(0x00ff00));
		if (c.alignment)
			field->setAlignment(new Alignment(4, 0));
		f.renderRecordedUpdate(field.get());
		EXPECT_EQ(c.update, directives(*f.message, ServerMessage::UPDATE)) << c.name;
		EXPECT_EQ(c.postupdate, directives(*f.message, ServerMessage::POSTUPDATE)) << c.name;
		if (!c.alignment) {
			EXPECT_EQ("<set-text><item eid=\"" + getElementID(field.get()) + "\" text=\"b\" /></set-text>",
				f.first("set-text"));
		}
	}
}

TEST(PeerUpdate, LabelIsRemovedAndAddedAgainUnderTheSameTarget)
{
	test::RenderFixture f;
	Reference<Label> label = new Label("one");
	f.renderAdded(label.get());
	f.nextMessage();
	label->setText("two");
	// The target given here differs from the "c_t" of the first rendering, which shows that the
	// new parent comes from the argument, while the removal goes by the label's own id.
	f.renderRecordedUpdate(label.get(), "c_target");
	EXPECT_EQ("<dom-remove target-id=\"" + getElementID(label.get()) + "\" />", f.first("dom-remove"));
	EXPECT_EQ("c_target", firstAddedContent(*f.message)->getAttr("parent-id"));
}

TEST(PeerUpdate, WindowTitleChangeAloneIsASetTitleAndAnythingElseRefreshes)
{
	test::RenderFixture f;
	Window* window = f.app->getDefaultWindow();
	window->setTitle("New");
	f.renderRecordedUpdate(window);
	EXPECT_EQ((std::vector<std::string>{"WindowUpdate:set-title"}), directives(*f.message, ServerMessage::UPDATE));
	// A title change leaves the window's content standing, so nothing is reported as replaced.
	EXPECT_TRUE(f.lastReplaced.empty());

	f.nextMessage();
	// An update without any property change is not a mere title change, so the window empties its
	// root and renders its content again.
	Reference<ServerComponentUpdate> bare = new ServerComponentUpdate(window);
	ComponentPeer::Replaced replaced;
	peerOf(window)->renderUpdate(f.context.get(), bare.get(), "", replaced);
	EXPECT_EQ("<dom-remove-children target-id=\"c_root\" />", f.first("dom-remove-children"));
	EXPECT_EQ(1u, replaced.count(window));
}

TEST(PeerUpdate, FirstRenderOfAWindowEmptiesTheRootAndAddsTheContentPane)
{
	test::RenderFixture f;
	Window* window = f.app->getDefaultWindow();
	window->setTitle("Demo");
	f.content()->add(new Label("x"));
	Reference<ServerComponentUpdate> refresh = new ServerComponentUpdate(nullptr);
	// renderRefresh() is called on WindowPeer, hence the cast. It is unchecked and holds only
	// because the component is a window.
	static_cast<WindowPeer*>(peerOf(window))->renderRefresh(f.context.get(), refresh.get(), window);
	EXPECT_EQ((std::vector<std::string>{"WindowUpdate:set-title", "DomUpdate:dom-add"}),
		directives(*f.message, ServerMessage::UPDATE));
	// The removal can be written to its own group at any point, since the remove group precedes
	// the update group in the message and the root is emptied before the pane arrives.
	EXPECT_EQ((std::vector<std::string>{"DomUpdate:dom-remove-children"}),
		directives(*f.message, ServerMessage::REMOVE));
	EXPECT_EQ("c_root", firstAddedContent(*f.message)->getAttr("parent-id"));
	// The search goes depth first, so this is the outermost div of the added content. Its style
	// properties are expected in alphabetical order.
	std::string pane = f.first("div");
	EXPECT_NE(std::string::npos,
		pane.find("style=\"height:100%;overflow:hidden;position:absolute;width:100%;z-index:0;\""));
	EXPECT_EQ("", test::xmllintErrors(f.message->render()));
}

}  // namespace
}  // namespace ovk
