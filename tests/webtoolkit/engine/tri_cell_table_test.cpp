/*
 * The tests build tables of two or three cells from orientation codes and margins, then check the
 * order of the cells and what the gap cells carry. shape() reduces a table to a short string, so
 * one comparison covers rows, order and gaps. Spans and styles do not show in that string, so the
 * second test looks for them in the rendered XML and in the nodes' attributes.
 */
#include "webtoolkit/core/extent.h"
#include "webtoolkit/engine/tri_cell_table.h"
#include "webtoolkit/engine/xml_text.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

// Rows as their cells' id suffixes, "|" between rows; a gap cell as "g".
std::string shape(const TriCellTable& table)
{
	std::string out;
	XMLNode* tbody = table.getTableElement()->getChildren().front().get();
	for (const Reference<XMLNode>& row : tbody->getChildren()) {
		// The bar goes in front of a row once out has text, so the first row gets none.
		out += out.empty() ? "" : "|";
		for (const Reference<XMLNode>& cell : row->getChildren()) {
			std::string id = cell->getAttr("id");
			// "p_td_2" gives "2". The margin check has to come first, because a gap's id such as
			// "p_tdmargin_0_1" ends in a digit too.
			out += id.find("margin") != std::string::npos ? "g" : id.substr(id.size() - 1);
		}
	}
	return out;
}

TEST(TriCellTable, CellsByOrientation)
{
	Reference<Extent> gap = new Extent(3), none = new Extent(0);
	struct Case {
		const char* name;
		Reference<TriCellTable> table;
		const char* expected;
	};
	// In "0g2|g|1" the state cell 2 stands beside the whole stacked pair. It is listed in the
	// first row only and spans the other two, which hold just the gap and cell 1.
	Case cases[] = {
		{"side by side", new TriCellTable("p", 0, gap.get()), "0g1"},
		{"second first", new TriCellTable("p", 1, gap.get()), "1g0"},
		{"stacked, second on top", new TriCellTable("p", 3, gap.get()), "1|g|0"},
		{"no gap for a zero margin", new TriCellTable("p", 2, none.get()), "0|1"},
		{"no gap without a margin", new TriCellTable("p", 0, nullptr), "01"},
		{"three in a row, state before", new TriCellTable("p", 0, gap.get(), 1, gap.get()), "2g0g1"},
		{"pair above the state", new TriCellTable("p", 0, gap.get(), 2, nullptr), "0g1|2"},
		{"stacked pair, state beside", new TriCellTable("p", 2, gap.get(), 0, gap.get()), "0g2|g|1"},
		{"all stacked", new TriCellTable("p", 2, nullptr, 3, nullptr), "2|0|1"},
	};
	for (Case& c : cases)
		EXPECT_EQ(c.expected, shape(*c.table)) << c.name;
}

TEST(TriCellTable, GapCellsAndSpans)
{
	Reference<Extent> em = new Extent(2, Extent::EM), px = new Extent(4);
	Reference<TriCellTable> table = new TriCellTable("p", 2, em.get(), 0, px.get());
	std::string text = renderXml(*table->getTableElement());
	EXPECT_NE(std::string::npos,
		text.find("<td id=\"p_tdmargin_0_1\" style=\"height:1px;\"><img alt=\"\" height=\"1\" "
				  "src=\"/ovk/core/img/spacer.gif\" width=\"1\" /></td>"))
		<< "a margin in another unit is one pixel";
	EXPECT_NE(std::string::npos, text.find("id=\"p_td_2\" rowspan=\"3\""));
	// Cell 2 exists only when the table was built with a state position; without one, asking for
	// it gives null, as an index out of range does.
	EXPECT_EQ(nullptr, Reference<TriCellTable>(new TriCellTable("p", 0, nullptr))->getTdElement(2));
	EXPECT_EQ(nullptr, table->getTdElement(-1));
	EXPECT_EQ(nullptr, table->getTdElement(5));
	table->addCellCssText("a;");
	table->addCellCssText("b;");
	EXPECT_EQ("a;b;", table->getTdElement(0)->getAttr("style"));
	// Row 1 is the gap between the stacked cells. Added CSS reaches gap cells as well, and goes
	// after the height they already have.
	EXPECT_EQ("height:1px;a;b;",
		Reference<XMLNode>(table->getTableElement())
			->getChildren()
			.front()
			->getChildren()[1]
			->getChildren()
			.front()
			->getAttr("style"));
}

}  // namespace
}  // namespace ovk
