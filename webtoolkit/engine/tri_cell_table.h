// The small table that places two or three pieces of content (text, icon,
// state icon) beside or above each other with fixed gaps, every cell
// addressable by an id made from one prefix.
#pragma once

#include "webtoolkit/core/xml_node.h"

namespace ovk {

class Extent;

// Orientation of a pair: bit 2 stacks the parts, bit 1 puts the second first.
namespace tricell {
constexpr int VERTICAL = 2;
constexpr int INVERTED = 1;
}  // namespace tricell

class TriCellTable : public OVKObject {
public:
	TriCellTable(const std::string& idPrefix, int orientation, const Extent* margin);
	TriCellTable(const std::string& idPrefix, int orientation01, const Extent* margin01, int orientation012,
		const Extent* margin012);
	std::string getClassName() const override { return "TriCellTable"; }

	// Cell 0, 1 or 2; null for others and cells not built.
	XMLNode* getTdElement(int index) const;
	XMLNode* getTableElement() const { return table_.get(); }
	// Appends the text to the style of every content and gap cell.
	void addCellCssText(const std::string& text);

private:
	void init(const std::string& idPrefix);
	XMLNode* makeCell(const std::string& suffix);
	// A gap cell, or null for a margin that leaves no gap.
	XMLNode* makeMargin(const std::string& suffix, const Extent* margin, bool vertical);
	XMLNode* addRow(const std::string& suffix);
	void addRow(XMLNode* cell, const std::string& suffix);
	static void addColumn(XMLNode* row, XMLNode* cell);

	std::string prefix_;
	Reference<XMLNode> table_;
	Reference<XMLNode> tbody_;
	Reference<XMLNode> cells_[3];
	Reference<XMLNode> margin01_;
	Reference<XMLNode> margin012_;
};

}  // namespace ovk
