/*
 * Checks grid layout on two levels: the positions GridProcessor computes, and the table that the
 * grid's peer writes. gridOf builds a grid of lettered labels from a list of spans, and layoutOf
 * turns the processor's answer into a short string, so that a whole layout fits in one expected
 * value. The peer tests render through the fixture instead and search the table for the parts that
 * matter, with browser quirks or client properties changed before rendering.
 */
#include "render_fixture.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/grid_processor.h"
#include "xml_check.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

// A grid of labels named "A", "B", ...; spans as (column span, row span).
Reference<Grid> gridOf(int size, const std::vector<std::pair<int, int>>& spans, bool vertical = false)
{
	// Size counts columns, or rows once the grid is vertical.
	Reference<Grid> grid = new Grid(size);
	if (vertical)
		grid->setIntProperty(prop::ORIENTATION, 1);
	for (size_t i = 0; i < spans.size(); ++i) {
		Reference<Label> label = new Label(std::string(1, static_cast<char>('A' + i)));
		// A plain one by one cell gets no layout data, so the default span is exercised as well.
		if (spans[i] != std::make_pair(1, 1)) {
			Reference<GridLayoutData> data = new GridLayoutData();
			data->setColumnSpan(spans[i].first);
			data->setRowSpan(spans[i].second);
			label->setLayoutData(data.get());
		}
		grid->add(label.get());
	}
	return grid;
}

// Row by row: each cell as its label's text with "+columns" / "^rows" for
// spans, "." for an empty position, "-" for one covered by an earlier cell.
std::string layoutOf(const Grid* grid)
{
	Reference<GridProcessor> layout = new GridProcessor(grid);
	std::string out;
	// A spanning cell is returned again for the positions it covers, so a component seen before
	// marks a covered position. Spans {1,2}, {1,1}, {1,1} in two columns give "A^2B|-C": in the
	// second row A turns up again and becomes "-".
	std::set<Component*> seen;
	for (int r = 0; r < layout->getRowCount(); ++r) {
		out += r ? "|" : "";
		for (int c = 0; c < layout->getColumnCount(); ++c) {
			Component* content = layout->getContent(c, r);
			if (!content) {
				out += ".";
				continue;
			}
			if (!seen.insert(content).second) {
				out += "-";
				continue;
			}
			out += content->getStringProperty(prop::TEXT);
			if (layout->getColumnSpan(c, r) > 1)
				out += "+" + std::to_string(layout->getColumnSpan(c, r));
			if (layout->getRowSpan(c, r) > 1)
				out += "^" + std::to_string(layout->getRowSpan(c, r));
		}
	}
	return out;
}

// A line equal to the one before it is dropped and the span shrinks with it. For "fill, then one
// child", A covers all three columns and B starts row two, so columns two and three both read A
// over empty; one goes, leaving "A+2-|B.".
TEST(GridProcessor, LaysOutChildrenWithSpansAndDropsRepeatedLines)
{
	struct Case {
		const char* name;
		Reference<Grid> grid;
		const char* expected;
	};
	const std::pair<int, int> one{1, 1};
	Case cases[] = {
		{"seven in rows of three", gridOf(3, std::vector<std::pair<int, int>>(7, one)), "ABC|DEF|G.."},
		{"two of three trimmed", gridOf(3, {one, one}), "AB"},
		{"row span", gridOf(2, {{1, 2}, one, one}), "A^2B|-C"},
		{"fill the line", gridOf(3, {{-1, 1}, one, one, one}), "A+3--|BCD"},
		{"fill, then one child", gridOf(3, {{-1, 1}, one}), "A+2-|B."},
		{"span cut to fit", gridOf(3, {one, {3, 1}, one, one, one}), "AB+2-|CDE"},
		{"span cut, then the repeated column dropped", gridOf(3, {one, {3, 1}}), "AB"},
		{"one column, repeated rows dropped", gridOf(1, {{1, 3}}), "A"},
		{"three repeated columns", gridOf(3, {{-1, 1}}), "A"},
		{"vertical fills columns", gridOf(2, {one, one, one, one}, true), "AC|BD"},
		{"no children", gridOf(3, {}), ""},
	};
	for (Case& c : cases)
		EXPECT_EQ(c.expected, layoutOf(c.grid.get())) << c.name;
}

// When repeated rows merge, the first one stays and the heights of the dropped ones are added to
// it, provided it has a height itself: 10 + 20 gives 30px, and a further 5 gives 35px.
TEST(GridProcessor, MergedRowsAddTheirHeights)
{
	Reference<Grid> none = gridOf(1, {{1, 2}});
	none->setIndexedProperty(prop::ROW_HEIGHT, 1, new Extent(20));
	EXPECT_EQ(nullptr, Reference<GridProcessor>(new GridProcessor(none.get()))->getRowHeight(0))
		<< "the remaining row had no height";

	Reference<Grid> grid = gridOf(1, {{1, 3}});
	grid->setIndexedProperty(prop::ROW_HEIGHT, 0, new Extent(10));
	grid->setIndexedProperty(prop::ROW_HEIGHT, 1, new Extent(20));
	Reference<GridProcessor> layout = new GridProcessor(grid.get());
	ASSERT_EQ(1, layout->getRowCount());
	ASSERT_NE(nullptr, layout->getRowHeight(0));
	EXPECT_EQ("30px", layout->getRowHeight(0)->cssVal()) << "a removed row without height adds nothing";

	grid->setIndexedProperty(prop::ROW_HEIGHT, 2, new Extent(5));
	layout = new GridProcessor(grid.get());
	ASSERT_NE(nullptr, layout->getRowHeight(0));
	EXPECT_EQ("35px", layout->getRowHeight(0)->cssVal());
}

TEST(GridPeer, TableMarkup)
{
	test::RenderFixture f;
	Reference<Grid> grid = gridOf(2, {{1, 2}, {1, 1}, {1, 1}});
	grid->setProperty(prop::BORDER, new Border(3, new Color(0u), Border::SOLID));
	grid->setIndexedProperty(prop::COLUMN_WIDTH, 1, new Extent(30));
	f.renderAdded(grid.get());
	std::string g = getElementID(grid.get());
	std::string table = f.first("table");
	// The margin is derived from the border: half of 3px is 1.5px.
	EXPECT_NE(std::string::npos,
		table.find("style=\"border:3px solid #000000;border-collapse:collapse;margin:1.5px;\""));
	EXPECT_NE(std::string::npos, table.find("<colgroup><col /><col width=\"30px\" /></colgroup>"));
	EXPECT_NE(std::string::npos, table.find("<tr id=\"" + g + "_tr_1\"><td id=\"" + g + "_td_"));
	EXPECT_NE(std::string::npos, table.find("rowspan=\"2\""));
	EXPECT_EQ("", test::xmllintErrors(f.message->render()));
}

TEST(GridPeer, FullWidthSpacerForBrowsersThatNeedIt)
{
	for (bool quirk : {false, true}) {
		test::RenderFixture f;
		f.browser.quirks[clientprop::TABLE_PERCENT_WIDTH_SCROLLBAR] = quirk;
		Reference<Grid> grid = gridOf(2, {{1, 1}, {1, 1}});
		grid->setWidth(new Extent(100, Extent::PERCENT));
		f.renderAdded(grid.get());
		std::string table = f.first("table");
		// The two styles exclude each other: with the quirk the 100% width must be gone and the
		// spacer present, without it the reverse.
		EXPECT_EQ(!quirk, table.find("width:100%;") != std::string::npos) << quirk;
		EXPECT_EQ(quirk, table.find("font-size:50px;height:0px;overflow:hidden;") != std::string::npos) << quirk;
	}
}

TEST(GridPeer, WithoutClientPropertiesNothingIsRendered)
{
	test::RenderFixture f;
	f.context->setClientProperties(nullptr);
	Reference<Grid> grid = gridOf(2, {{1, 1}});
	f.renderAdded(grid.get());
	// An empty string here means that the reply holds no table element.
	EXPECT_EQ("", f.first("table"));
}

}  // namespace
}  // namespace ovk
