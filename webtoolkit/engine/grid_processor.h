// Lays a grid's visible children into a matrix of cells in reading order,
// honouring their spans, then drops rows and columns that only repeat their
// neighbour and collects the column widths and row heights. Answers in table
// columns and rows whatever the grid's orientation.
#pragma once

#include "webtoolkit/core/component.h"

#include <vector>

namespace ovk {

class Extent;

class GridProcessor : public OVKObject {
public:
	explicit GridProcessor(const Component* grid);
	std::string getClassName() const override { return "GridProcessor"; }
	int getColumnCount() const { return horizontal_ ? xSize_ : ySize_; }
	int getRowCount() const { return horizontal_ ? ySize_ : xSize_; }
	Component* getContent(int column, int row) const;
	// -1 where no cell lies.
	int getColumnSpan(int column, int row) const;
	int getRowSpan(int column, int row) const;
	const Extent* getColumnWidth(int column) const;
	const Extent* getRowHeight(int row) const;

private:
	struct Cell : RefCounted {
		Reference<Component> component;
		int xSpan = 1;
		int ySpan = 1;
	};
	using Slots = std::vector<Reference<Cell>>;

	std::vector<Reference<Cell>> createCells() const;
	void renderCellMatrix(const std::vector<Reference<Cell>>& cells);
	void calculateExtents();
	void reduceY();
	void reduceX();
	void trimX();
	Slots& cellArray(size_t y);
	const Cell* cellAt(int column, int row) const;
	static void mergeExtents(std::vector<Reference<Extent>>& extents, size_t removed);

	const Component* grid_;
	bool horizontal_;
	int xSize_ = 0;
	int ySize_ = 0;
	std::vector<Slots> arrays_;
	std::vector<Reference<Extent>> xExtents_;
	std::vector<Reference<Extent>> yExtents_;
};

}  // namespace ovk
