/*
 * Renders single components through their peers and compares the markup that arrives in the reply.
 * A table covers components whose whole content element can be written out; rows, columns, check
 * boxes and text areas have tests of their own that look at selected parts. Element ids are asked
 * for at run time, so expected texts either carry "%", which withId fills in, or are put together
 * with id. Several tests also pass the whole reply through xmllint, which must report nothing.
 */
#include "render_fixture.h"
#include "webtoolkit/core/buttons.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/text_components.h"
#include "webtoolkit/core/values.h"
#include "xml_check.h"

#include <functional>
#include <gtest/gtest.h>

namespace ovk {
namespace {

std::string id(const Component* c) { return getElementID(c); }

// Replaces every "%" in the pattern with the component's element id.
std::string withId(std::string pattern, const Component* c)
{
	// Searches from the start after each replacement, so it ends only if the id itself contains no
	// "%".
	for (size_t at; (at = pattern.find('%')) != std::string::npos;)
		pattern.replace(at, 1, id(c));
	return pattern;
}

struct MarkupCase {
	const char* name;
	// A factory, so that a component is created when its case runs and not with the table.
	std::function<Component*()> make;
	// The "content" element of the dom-add; "%" stands for the element id.
	const char* content;
};

TEST(PeerMarkup, EachPeerWritesItsMarkupIntoTheDomAdd)
{
	// The comparison is on exact text, so the alphabetical order of attributes and style
	// properties counts. A missing text leaves no attribute: the empty password field has no
	// value, while its tab index still appears as 0.
	const MarkupCase cases[] = {
		{"label text", [] { return new Label("Hi"); },
			"<content parent-id=\"c_t\"><span id=\"%\" style=\"white-space:nowrap;\" "
			"xmlns=\"http://www.w3.org/1999/xhtml\">Hi</span></content>"},
		{"label text wrapping, escaped",
			[] {
				Label* l = new Label("a<b&c");
				l->setBoolProperty(prop::LINE_WRAP, true);
				return l;
			},
			"<content parent-id=\"c_t\"><span id=\"%\" xmlns=\"http://www.w3.org/1999/xhtml\">a&lt;b&amp;c</span></content>"},
		{"label icon only",
			[] {
				Label* l = new Label();
				l->setIcon("/i.png");
				l->setProperty(prop::MAX_ICON_WIDTH, new Extent(5));
				return l;
			},
			"<content parent-id=\"c_t\"><img alt=\"\" id=\"%\" src=\"/i.png\" style=\"border:0px none;\" "
			"xmlns=\"http://www.w3.org/1999/xhtml\" /></content>"},
		{"empty label adds an empty content", [] { return new Label(); }, "<content parent-id=\"c_t\" />"},
		{"text field",
			[] {
				TextField* f = new TextField("hello");
				f->setToolTipText("tip");
				f->setFocusTraversalIndex(3);
				return f;
			},
			"<content parent-id=\"c_t\"><input id=\"%\" tabindex=\"3\" title=\"tip\" type=\"text\" value=\"hello\" "
			"xmlns=\"http://www.w3.org/1999/xhtml\" /></content>"},
		{"password field without text", [] { return new PasswordField(); },
			"<content parent-id=\"c_t\"><input id=\"%\" tabindex=\"0\" type=\"password\" "
			"xmlns=\"http://www.w3.org/1999/xhtml\" /></content>"},
		{"button with text only", [] { return new Button("Go"); },
			"<content parent-id=\"c_t\"><div id=\"%\" style=\"border-spacing:0px;cursor:pointer;margin:0px;"
			"white-space:nowrap;\" tabindex=\"0\" xmlns=\"http://www.w3.org/1999/xhtml\">Go</div></content>"},
	};
	for (const MarkupCase& c : cases) {
		test::RenderFixture f;
		Reference<Component> component = c.make();
		std::string reply = f.renderAdded(component.get());
		std::string content = f.first("content");
		EXPECT_EQ(withId(c.content, component.get()), content) << c.name;
		EXPECT_EQ("", test::xmllintErrors(reply)) << c.name;
	}
}

TEST(PeerMarkup, RowPlacesVisibleChildrenWithSpacingBetween)
{
	test::RenderFixture f;
	Reference<Row> row = new Row();
	row->setCellSpacing(new Extent(5));
	Reference<Label> a = new Label("A"), b = new Label("B"), c = new Label("C");
	row->add(a.get());
	row->add(b.get());
	row->add(c.get());
	// Hidden after it was added: the row must leave out both its cell and the spacing next to it,
	// so one spacing remains between A and C, and its id is taken from A, the child before it.
	b->setVisible(false);
	f.renderAdded(row.get());
	std::string tr = f.first("tr");
	std::string expected = "<tr id=\"%_tr\"><td id=\"%_cell_" + id(a.get()) + "\" style=\"padding:0px;\">" +
		"<span id=\"" + id(a.get()) + "\" style=\"white-space:nowrap;\">A</span></td>" + "<td id=\"%_spacing_" +
		id(a.get()) + "\" style=\"font-size:1px;line-height:0px;width:5px;\" />" + "<td id=\"%_cell_" + id(c.get()) +
		"\" style=\"padding:0px;\"><span id=\"" + id(c.get()) + "\" style=\"white-space:nowrap;\">C</span></td></tr>";
	EXPECT_EQ(withId(expected, row.get()), tr);
	EXPECT_EQ("", test::xmllintErrors(f.message->render()));
}

TEST(PeerMarkup, ColumnCellTakesHeightOfItsOwnLayoutDataOnly)
{
	test::RenderFixture f;
	Reference<Column> column = new Column();
	Reference<Label> tall = new Label("T"), wide = new Label("W");
	Reference<ColumnLayoutData> height = new ColumnLayoutData();
	height->setHeight(new Extent(40));
	tall->setLayoutData(height.get());
	// Layout data meant for a row gives a column cell no height, so this cell must come out with
	// its padding alone.
	wide->setLayoutData(new RowLayoutData());
	column->add(tall.get());
	column->add(wide.get());
	f.renderAdded(column.get());
	std::string reply = f.message->render();
	EXPECT_NE(std::string::npos,
		reply.find(
			"<div id=\"" + id(column.get()) + "_cell_" + id(tall.get()) + "\" style=\"height:40px;padding:0px;\">"));
	EXPECT_NE(std::string::npos,
		reply.find("<div id=\"" + id(column.get()) + "_cell_" + id(wide.get()) + "\" style=\"padding:0px;\">"));
}

TEST(PeerMarkup, ChildWithoutPeerIsSkipped)
{
	test::RenderFixture f;
	Reference<Row> row = new Row();
	Reference<Component> plain = new Component();
	row->add(plain.get());
	std::string reply = f.renderAdded(row.get());
	EXPECT_EQ(nullptr, peerOf(plain.get()));
	// The cell is still written, but closed at once because no peer fills it.
	EXPECT_NE(std::string::npos,
		reply.find(id(row.get()) + "_cell_" + id(plain.get()) + "\" style=\"padding:0px;\" />"));
	EXPECT_EQ("", test::xmllintErrors(reply));
}

TEST(PeerMarkup, CheckBoxPutsItsStateIconBeforeTheText)
{
	test::RenderFixture f;
	Reference<CheckBox> box = new CheckBox("On");
	f.renderAdded(box.get());
	std::string table = f.first("table");
	std::string e = id(box.get());
	EXPECT_NE(std::string::npos, table.find("id=\"" + e + "_table\""));
	// Compares positions in the text: the cell numbered 1 has to be written before cell 0, which
	// puts the state icon ahead of the text.
	EXPECT_LT(table.find(e + "_td_1"), table.find(e + "_td_0")) << table;
	EXPECT_NE(std::string::npos, table.find("id=\"" + e + "_stateicon\""));
	std::string init = f.first("init");
	EXPECT_NE(std::string::npos, init.find("toggle=\"true\""));
	// server-notify is expected to be false for a box to which the test adds no listener.
	EXPECT_NE(std::string::npos, init.find("server-notify=\"false\""));
}

TEST(PeerMarkup, TextAreaTextTravelsInTheDirectiveForBrowsersThatNeedIt)
{
	struct Case {
		bool clientKnown;
		bool quirk;
		bool textInElement;
		bool textInItem;
	};
	// A browser without the quirk gets the text inside the element, one with it gets the text as
	// an attribute of the directive's item, and with no client properties it appears in neither
	// place.
	const Case cases[] = {{true, false, true, false}, {true, true, false, true}, {false, false, false, false}};
	for (const Case& c : cases) {
		test::RenderFixture f;
		// Browser settings must be in place before renderAdded, as the markup is chosen there.
		f.browser.quirks[clientprop::TEXTAREA_CONTENT] = c.quirk;
		if (!c.clientKnown)
			f.context->setClientProperties(nullptr);
		Reference<TextArea> area = new TextArea();
		area->setText("body");
		f.renderAdded(area.get());
		EXPECT_EQ(c.textInElement, f.first("textarea").find(">body<") != std::string::npos) << c.quirk;
		EXPECT_EQ(c.textInItem, f.first("item").find("text=\"body\"") != std::string::npos) << c.quirk;
	}
}

}  // namespace
}  // namespace ovk
