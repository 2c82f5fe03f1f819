/*
 * Renders a small table through its peer and reads the reply back as XML, checking markup, style,
 * directives and the effect of browser input. The tests share a fixture that renders the table
 * twice: once to place it in the application, then again into a fresh message after validation.
 * Style cases vary border, width, scrolling and a browser quirk. The last tests go straight to the
 * peer, with a handmade update and with XML such as the browser sends.
 */
#include "render_fixture.h"
#include "webtoolkit/core/table.h"
#include "webtoolkit/core/values.h"
#include "xml_check.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

struct TableFixture : test::RenderFixture {
	// Two columns and three rows, so body rows are numbered 0 to 2.
	Reference<Table> table = new Table(new DefaultTableModel(2, 3));

	// Renders the table alone and answers the "table" element's text.
	std::string render()
	{
		// The first rendering is only for putting the table into the application. Validation
		// follows it, and the new message keeps first("table") from finding the markup of that
		// earlier rendering.
		renderAdded(table.get());
		app->doValidation();
		nextMessage();
		peerOf(table.get())->renderAdd(context.get(), nullptr, "c_t", table.get());
		return first("table");
	}
	std::string e() const { return getElementID(table.get()); }
};

TEST(TablePeer, HeaderAndBodyRowsHoldTheCellComponents)
{
	TableFixture f;
	f.table->setHeaderVisible(true);
	std::string markup = f.render();
	std::vector<std::string> ids = {f.e() + "_tbody", f.e() + "_tr_header", f.e() + "_tr_0", f.e() + "_tr_1",
		f.e() + "_tr_2"};
	// Each search starts at the previous hit, so the ids must also appear in this order. A missing
	// id leaves the position alone, and the later ones are still checked.
	size_t at = 0;
	for (const std::string& id : ids) {
		size_t found = markup.find("id=\"" + id + "\"", at);
		EXPECT_NE(std::string::npos, found) << id;
		at = found == std::string::npos ? at : found;
	}
	// Column 1 of row 2 is the last cell of the model.
	Component* cell = f.table->getCellComponent(1, 2);
	ASSERT_NE(nullptr, cell);
	EXPECT_NE(std::string::npos, markup.find("<td id=\"" + f.e() + "_cell_" + cell->getRenderID() + "\""));
	EXPECT_EQ(std::string::npos, markup.find("<colgroup"));
	EXPECT_EQ("", test::xmllintErrors(f.message->render()));
}

TEST(TablePeer, StyleFollowsBorderWidthHeightAndTheBrowser)
{
	struct Case {
		const char* name;
		int border;
		Extent* width;
		bool scrollableHeight;
		bool widthQuirk;
		const char* style;  // "" when no style attribute is expected
		bool wrapped;
	};
	// A border of 4 gives a margin of 4 / 2 = 2px. Without a width the table takes 100%, or 99.8%
	// inside the scrolling div, and with the quirk the full width is left out while 50% is still
	// written.
	const Case cases[] = {
		{"plain", 0, nullptr, false, false, "border-collapse:collapse;width:100%;", false},
		{"border 4 halves to the margin", 4, nullptr, false, false,
			"border:4px solid #000000;border-collapse:collapse;margin:2px;width:100%;", false},
		{"scrolling height", 0, nullptr, true, false, "border-collapse:collapse;width:99.8%;", true},
		{"half width with the quirk", 0, new Extent(50, Extent::PERCENT), false, true,
			"border-collapse:collapse;width:50%;", false},
		{"full width with the quirk", 0, nullptr, false, true, "border-collapse:collapse;", false},
	};
	for (const Case& c : cases) {
		TableFixture f;
		// The context holds a pointer to this browser, and nextMessage() hands it to the next
		// context as well, so one setting covers both renderings.
		f.browser.quirks[clientprop::TABLE_PERCENT_WIDTH_SCROLLBAR] = c.widthQuirk;
		if (c.border)
			f.table->setProperty(prop::BORDER, new Border(c.border, new Color(0u), Border::SOLID));
		if (c.width)
			f.table->setWidth(c.width);
		if (c.scrollableHeight) {
			f.table->setHeight(new Extent(200));
			f.table->setScrollable(true);
		}
		f.render();
		// Walks from the update group through its first part and first directive to the first
		// content.
		Reference<XMLNode> content(f.message->getPartGroup(ServerMessage::UPDATE)
									   ->getChildren()
									   .front()
									   ->getChildren()
									   .front()
									   ->getChildren()
									   .front());
		XMLNode* holder = content->getChildren().front().get();
		EXPECT_EQ(c.wrapped ? "div" : "table", holder->getName()) << c.name;
		XMLNode* element = c.wrapped ? holder->getChildren().front().get() : holder;
		EXPECT_EQ(c.style, element->getAttr("style")) << c.name;
		// Spacers stand in only where the quirk suppressed the full width; an explicit 50% needs
		// none.
		bool spacers = f.message->render().find("font-size:50px;height:0px;overflow:hidden;") != std::string::npos;
		EXPECT_EQ(c.widthQuirk && !c.width, spacers) << c.name;
	}
}

TEST(TablePeer, WithoutClientPropertiesTheTableHasNoStyle)
{
	TableFixture f;
	// Calls renderAdded() directly because render() would start a new message and with it restore
	// the browser.
	f.context->setClientProperties(nullptr);
	f.renderAdded(f.table.get());
	// Cuts the markup at the first '>' so that styles of the cells do not count.
	EXPECT_EQ(std::string::npos, f.first("table").substr(0, f.first("table").find('>')).find("style="));
}

TEST(TablePeer, InitDirectiveCarriesSelection)
{
	TableFixture f;
	f.table->setSelectionEnabled(true);
	f.table->getSelectionModel()->setSelectedIndex(2, true);
	f.render();
	std::string init = f.first("init");
	EXPECT_NE(std::string::npos, init.find("rollover-style=\"\""));
	EXPECT_NE(std::string::npos, init.find("selection-enabled=\"true\""));
	EXPECT_EQ(std::string::npos, init.find("selection-mode"));
	EXPECT_NE(std::string::npos, init.find("<selection><row index=\"2\" /></selection>"));
}

TEST(TablePeer, AnyChangeOfAPlainTableDrawsItAnew)
{
	TableFixture f;
	f.render();
	f.nextMessage();
	// The update lists no change at all, and the table is still removed, disposed of and added
	// again.
	Reference<ServerComponentUpdate> update = new ServerComponentUpdate(f.table.get());
	ComponentPeer::Replaced replaced;
	peerOf(f.table.get())->renderUpdate(f.context.get(), update.get(), "c_t", replaced);
	EXPECT_EQ("<dom-remove target-id=\"" + f.e() + "\" />", f.first("dom-remove"));
	EXPECT_NE("", f.first("dispose"));
	EXPECT_NE("", f.first("dom-add"));
	EXPECT_EQ(1u, replaced.count(f.table.get()));
}

TEST(TablePeer, BrowserSelectionAndAction)
{
	TableFixture f;
	test::FakeClientInput input;
	Reference<XMLNode> property = new XMLNode("property");
	property->setAttr("name", "selection");
	// The row with the empty index is skipped, which leaves 1 and 4.
	for (const char* index : {"1", "", "4"})
		appendElement(property.get(), "row")->setAttr("index", index);
	peerOf(f.table.get())->processPropertyUpdate(&input, f.table.get(), property.get());
	// The cast gives null both for a missing input and for one of another type, so the assertion
	// covers both.
	auto* rows = dynamic_cast<OVKIntVector*>(input.getComponentInput(f.table.get(), prop::SELECTION));
	ASSERT_NE(nullptr, rows);
	EXPECT_EQ((std::vector<int>{1, 4}), rows->values());

	Reference<XMLNode> action = new XMLNode("action");
	action->setAttr("value", "3");
	peerOf(f.table.get())->processAction(&input, f.table.get(), action.get());
	EXPECT_EQ(prop::ACTION, input.actionName);
	EXPECT_EQ("3", input.actionValue->toString());
}

}  // namespace
}  // namespace ovk
