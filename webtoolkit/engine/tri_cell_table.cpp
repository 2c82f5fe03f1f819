/*
 * Builds a small table of two or three content cells with optional gap cells between them. Both
 * constructors first create the cells, which the object keeps by reference, and then hang them
 * into rows in the order the orientation bits ask for. Callers fill the cells afterwards through
 * getTdElement. Ids follow the number of a cell and not its place, so cell 1 is "_td_1" even when
 * it comes first.
 */
#include "webtoolkit/engine/tri_cell_table.h"

#include "webtoolkit/core/extent.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/xml_text.h"

namespace ovk {

// Has to run before any cell or row is made, since those use the prefix and the tbody set here.
void TriCellTable::init(const std::string& idPrefix)
{
	prefix_ = idPrefix;
	table_ = new XMLNode("table");
	tbody_ = appendElement(table_.get(), "tbody");
	tbody_->setAttr("id", prefix_ + "_tbody");
}

XMLNode* TriCellTable::makeCell(const std::string& suffix)
{
	XMLNode* td = new XMLNode("td");
	td->setAttr("id", prefix_ + suffix);
	return td;
}

// Null for a missing, zero or negative margin. addColumn and the two-argument addRow skip null, so
// the layouts below need no case for a missing gap. A size of 4 gives "width:4px;" with a 4 by 1
// spacer when side by side, and "height:4px;" with a 1 by 4 spacer when stacked.
XMLNode* TriCellTable::makeMargin(const std::string& suffix, const Extent* margin, bool vertical)
{
	if (!margin || margin->getValue() <= 0)
		return nullptr;
	int size = margin->toPixels(1);
	XMLNode* td = makeCell(suffix);
	td->setAttr("style", std::string(vertical ? "height:" : "width:") + std::to_string(size) + "px;");
	td->addChild(vertical ? imagerender::createSpacer(1, size) : imagerender::createSpacer(size, 1));
	return td;
}

XMLNode* TriCellTable::addRow(const std::string& suffix)
{
	XMLNode* tr = appendElement(tbody_.get(), "tr");
	tr->setAttr("id", prefix_ + suffix);
	return tr;
}

void TriCellTable::addRow(XMLNode* cell, const std::string& suffix)
{
	if (cell)
		addRow(suffix)->addChild(cell);
}

void TriCellTable::addColumn(XMLNode* row, XMLNode* cell)
{
	if (row && cell)
		row->addChild(cell);
}

TriCellTable::TriCellTable(const std::string& idPrefix, int orientation, const Extent* margin)
{
	init(idPrefix);
	bool vertical = orientation & tricell::VERTICAL;
	bool inverted = orientation & tricell::INVERTED;
	cells_[0] = makeCell("_td_0");
	cells_[1] = makeCell("_td_1");
	margin01_ = makeMargin("_tdmargin_0_1", margin, vertical);
	// Orientation 3, stacked and inverted, gives first 1 and second 0: the rows are "_tr_1", the
	// gap if there is one, then "_tr_0".
	int first = inverted ? 1 : 0, second = inverted ? 0 : 1;
	if (!vertical) {
		XMLNode* row = addRow("_tr_0_1");
		addColumn(row, cells_[first].get());
		addColumn(row, margin01_.get());
		addColumn(row, cells_[second].get());
		return;
	}
	addRow(cells_[first].get(), "_tr_" + std::to_string(first));
	addRow(margin01_.get(), "_trmargin_0_1");
	addRow(cells_[second].get(), "_tr_" + std::to_string(second));
}

// orientation01 arranges cells 0 and 1 as a pair; orientation012 then places cell 2 against that
// pair, with its inverted bit putting cell 2 before it. Each of the four stacked or side-by-side
// combinations has its own branch.
TriCellTable::TriCellTable(const std::string& idPrefix, int orientation01, const Extent* margin01, int orientation012,
	const Extent* margin012)
{
	init(idPrefix);
	bool vertical01 = orientation01 & tricell::VERTICAL;
	bool inverted01 = orientation01 & tricell::INVERTED;
	bool vertical012 = orientation012 & tricell::VERTICAL;
	bool before = orientation012 & tricell::INVERTED;
	for (int i = 0; i < 3; ++i)
		cells_[i] = makeCell("_td_" + std::to_string(i));
	margin01_ = makeMargin("_tdmargin_0_1", margin01, vertical01);
	margin012_ = makeMargin("_tdmargin_01_2", margin012, vertical012);
	XMLNode* first = cells_[inverted01 ? 1 : 0].get();
	XMLNode* second = cells_[inverted01 ? 0 : 1].get();
	XMLNode* cell2 = cells_[2].get();
	XMLNode* gap012 = margin012_.get();
	// The gap inside the pair takes a column or row of its own, so whatever runs along the pair
	// has to span 3 with the gap and 2 without.
	std::string span = std::to_string(margin01_ ? 3 : 2);

	if (!vertical01 && !vertical012) {
		XMLNode* row = addRow("_tr_0");
		if (before) {
			addColumn(row, cell2);
			addColumn(row, gap012);
		}
		addColumn(row, first);
		addColumn(row, margin01_.get());
		addColumn(row, second);
		if (!before) {
			addColumn(row, gap012);
			addColumn(row, cell2);
		}
		return;
	}
	if (!vertical01) {  // the pair side by side, cell 2 above or below it
		cell2->setAttr("colspan", span);
		if (gap012)
			gap012->setAttr("colspan", span);
		if (before) {
			addRow(cell2, "_tr_2");
			addRow(gap012, "_trmargin_01_2");
		}
		XMLNode* row = addRow("_tr_01");
		addColumn(row, first);
		addColumn(row, margin01_.get());
		addColumn(row, second);
		if (!before) {
			addRow(gap012, "_trmargin_01_2");
			addRow(cell2, "_tr_2");
		}
		return;
	}
	if (!vertical012) {  // the pair stacked, cell 2 beside it
		// Cell 2 and its gap sit in the first row only and reach down over the rest of the pair by
		// rowspan; the later rows hold just the pair's own cells.
		cell2->setAttr("rowspan", span);
		if (gap012)
			gap012->setAttr("rowspan", span);
		XMLNode* row = addRow("_tr_0");
		if (before) {
			addColumn(row, cell2);
			addColumn(row, gap012);
			addColumn(row, first);
		} else {
			addColumn(row, first);
			addColumn(row, gap012);
			addColumn(row, cell2);
		}
		addRow(margin01_.get(), "_trmargin_0_1");
		addRow(second, inverted01 ? "_tr_0" : "_tr_1");
		return;
	}
	// Everything stacked: one cell to a row, so no spans are needed.
	if (before) {
		addRow(cell2, "_tr_2");
		addRow(gap012, "_trmargin_01_2");
	}
	addRow(first, inverted01 ? "_tr_1" : "_tr_0");
	addRow(margin01_.get(), inverted01 ? "_trmargin_1_0" : "_trmargin_0_1");
	addRow(second, inverted01 ? "_tr_0" : "_tr_1");
	if (!before) {
		addRow(gap012, "_trmargin_01_2");
		addRow(cell2, "_tr_2");
	}
}

XMLNode* TriCellTable::getTdElement(int index) const { return index >= 0 && index < 3 ? cells_[index].get() : nullptr; }

// The text is joined on directly, so it should be whole declarations ending in a semicolon, as the
// gap cells' own style does; otherwise a second call would run into the first. Cells that were not
// built are skipped.
void TriCellTable::addCellCssText(const std::string& text)
{
	for (const Reference<XMLNode>& cell : {cells_[0], cells_[1], cells_[2], margin01_, margin012_})
		if (cell)
			cell->setAttr("style", cell->getAttr("style") + text);
}

}  // namespace ovk
