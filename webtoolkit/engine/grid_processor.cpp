/*
 * Lays out in two neutral axes: y picks a line of slots in arrays_ and x a slot within it, and
 * horizontal_ tells whether x stands for table columns or table rows. The constructor does all the
 * work in a fixed order: it makes the cells, places them, reads the extents for the resulting
 * size, then drops repeated lines and trims. A spanning cell fills its slots with the same object,
 * so comparing slots compares cells by identity. The getters only read the result and turn column
 * and row back into x and y.
 */
#include "webtoolkit/engine/grid_processor.h"

#include "webtoolkit/core/extent.h"
#include "webtoolkit/core/layout_data.h"

namespace ovk {

GridProcessor::GridProcessor(const Component* grid)
	: grid_(grid), horizontal_(grid->getRenderIntProperty(prop::ORIENTATION, 0) != 1)
{
	std::vector<Reference<Cell>> cells = createCells();
	// Without visible children both sizes stay 0 and arrays_ stays empty; reduceX and trimX read
	// its first line and must not run then.
	if (cells.empty())
		return;
	renderCellMatrix(cells);
	calculateExtents();
	reduceY();
	reduceX();
	trimX();
}

std::vector<Reference<GridProcessor::Cell>> GridProcessor::createCells() const
{
	std::vector<Reference<Component>> children;
	grid_->getVisibleComponents(children);
	std::vector<Reference<Cell>> cells;
	for (const Reference<Component>& child : children) {
		Reference<Cell> cell = new Cell();
		cell->component = child;
		auto* data = dynamic_cast<LayoutData*>(child->getRenderProperty(prop::LAYOUT_DATA));
		if (GridLayoutData* grid = data ? data->asGridLayoutData() : nullptr) {
			// xSpan runs along the filling direction, so a vertical grid takes it from the row
			// span. A child without grid layout data keeps a span of 1 both ways.
			cell->xSpan = horizontal_ ? grid->getColumnSpan() : grid->getRowSpan();
			cell->ySpan = horizontal_ ? grid->getRowSpan() : grid->getColumnSpan();
		}
		cells.push_back(cell);
	}
	return cells;
}

GridProcessor::Slots& GridProcessor::cellArray(size_t y)
{
	// New lines are xSize_ slots wide, so xSize_ must be set first. Growing can move the lines,
	// which ends the validity of references returned earlier.
	while (arrays_.size() <= y)
		arrays_.emplace_back(static_cast<size_t>(xSize_));
	return arrays_[y];
}

void GridProcessor::renderCellMatrix(const std::vector<Reference<Cell>>& cells)
{
	// A size below 1 leaves no slot for a cell: such a grid is laid out as
	// one cell wide.
	xSize_ = std::max(1, grid_->getRenderIntProperty(prop::SIZE, 2));
	int x = 0, y = 0;
	for (size_t i = 0; i < cells.size(); ++i) {
		Cell* cell = cells[i].get();
		// A span of -1 takes the rest of the line, and a longer one is cut to it: with xSize_ 4
		// and x 1, both -1 and 5 become 3.
		if (cell->xSpan == -1 || cell->xSpan > xSize_ - x)
			cell->xSpan = xSize_ - x;
		cell->xSpan = std::max(cell->xSpan, 1);
		cell->ySpan = std::max(cell->ySpan, 1);
		if (cell->xSpan != 1 || cell->ySpan != 1) {
			Slots& row = cellArray(static_cast<size_t>(y));
			// A cell from a line above may reach into this one, so the span stops before the first
			// taken slot: with slot 2 taken, a span of 3 from x 0 becomes 2. This line alone needs
			// the check, because earlier cells start here or above and fill without gaps, so a
			// slot free here is free below too.
			for (int scan = x + 1; scan < x + cell->xSpan; ++scan)
				if (row[static_cast<size_t>(scan)]) {
					cell->xSpan = scan - x;
					break;
				}
			for (int dy = 0; dy < cell->ySpan; ++dy)
				for (int dx = 0; dx < cell->xSpan; ++dx)
					cellArray(static_cast<size_t>(y + dy))[static_cast<size_t>(x + dx)] = cell;
		}
		cellArray(static_cast<size_t>(y))[static_cast<size_t>(x)] = cell;
		// Looking for another free slot after the last cell could make cellArray add an empty
		// line, which ySize_ would then count.
		if (i + 1 == cells.size())
			break;
		do {
			if (x < xSize_ - 1) {
				++x;
			} else {
				x = 0;
				++y;
			}
		} while (cellArray(static_cast<size_t>(y))[static_cast<size_t>(x)]);
	}
	ySize_ = static_cast<int>(arrays_.size());
}

void GridProcessor::calculateExtents()
{
	int xProperty = horizontal_ ? prop::COLUMN_WIDTH : prop::ROW_HEIGHT;
	int yProperty = horizontal_ ? prop::ROW_HEIGHT : prop::COLUMN_WIDTH;
	// Unset extents are stored as null, so the index of an extent stays the index of its line.
	for (int x = 0; x < xSize_; ++x)
		xExtents_.push_back(dynamic_cast<Extent*>(grid_->getRenderIndexedProperty(xProperty, x)));
	for (int y = 0; y < ySize_; ++y)
		yExtents_.push_back(dynamic_cast<Extent*>(grid_->getRenderIndexedProperty(yProperty, y)));
}

void GridProcessor::mergeExtents(std::vector<Reference<Extent>>& extents, size_t removed)
{
	// The size of the dropped line goes to the neighbour before it, so removed must be at least 1:
	// 50px followed by a dropped 30px becomes 80px.
	Reference<Extent> gone = extents[removed];
	extents.erase(extents.begin() + static_cast<long>(removed));
	if (gone)
		extents[removed - 1] = Extent::add(gone.get(), extents[removed - 1].get());
}

void GridProcessor::reduceY()
{
	// Runs from the end, so erasing a line does not shift those still to be compared. A lone cell
	// with ySpan 3 fills three equal lines; two of them go and its span ends at 1.
	for (int y = ySize_ - 1; y >= 1; --y) {
		const Slots& above = arrays_[static_cast<size_t>(y - 1)];
		if (arrays_[static_cast<size_t>(y)] != above)
			continue;
		for (int x = 0; x < xSize_; ++x) {
			const Reference<Cell>& slot = above[static_cast<size_t>(x)];
			// A wide cell fills adjacent slots of the line; only its first one lowers the span, so
			// each cell loses 1 per dropped line.
			if (slot && (x == 0 || slot != above[static_cast<size_t>(x - 1)]))
				--slot->ySpan;
		}
		arrays_.erase(arrays_.begin() + y);
		mergeExtents(yExtents_, static_cast<size_t>(y));
		--ySize_;
	}
}

void GridProcessor::reduceX()
{
	int length = static_cast<int>(arrays_.front().size());
	for (int x = length - 1; x >= 1; --x) {
		if (x >= xSize_)
			continue;
		bool duplicate = true;
		for (const Slots& row : arrays_)
			duplicate = duplicate && row[static_cast<size_t>(x)] == row[static_cast<size_t>(x - 1)];
		if (!duplicate)
			continue;
		for (int y = 0; y < ySize_; ++y) {
			Slots& row = arrays_[static_cast<size_t>(y)];
			const Reference<Cell>& slot = row[static_cast<size_t>(x - 1)];
			// Counts a cell once, at its topmost slot. The shift below starts at x, so slot x - 1
			// of the line above is still unchanged when it is compared here.
			if (slot && (y == 0 || slot != arrays_[static_cast<size_t>(y - 1)][static_cast<size_t>(x - 1)]))
				--slot->xSpan;
			// The lines keep their length and only xSize_ shrinks, so slots from xSize_ on are
			// leftovers.
			for (int moved = x; moved + 1 < xSize_; ++moved)
				row[static_cast<size_t>(moved)] = row[static_cast<size_t>(moved + 1)];
		}
		mergeExtents(xExtents_, static_cast<size_t>(x));
		--xSize_;
	}
}

void GridProcessor::trimX()
{
	// Only a single line can lose its free end, as other lines may use those slots. With size 5
	// and two plain children, reduceX has already folded three free slots into one, and this step
	// takes xSize_ from 3 to 2.
	if (arrays_.size() != 1)
		return;
	for (int x = 0; x < xSize_; ++x)
		if (!arrays_.front()[static_cast<size_t>(x)]) {
			xSize_ = x;
			return;
		}
}

const GridProcessor::Cell* GridProcessor::cellAt(int column, int row) const
{
	int y = horizontal_ ? row : column;
	int x = horizontal_ ? column : row;
	// The limit is the stored length of the line, which can exceed xSize_ after the reduction, so
	// callers keep to getColumnCount and getRowCount.
	if (y < 0 || y >= static_cast<int>(arrays_.size()) || x < 0 ||
		x >= static_cast<int>(arrays_[static_cast<size_t>(y)].size()))
		return nullptr;
	return arrays_[static_cast<size_t>(y)][static_cast<size_t>(x)].get();
}

Component* GridProcessor::getContent(int column, int row) const
{
	const Cell* cell = cellAt(column, row);
	return cell ? cell->component.get() : nullptr;
}

int GridProcessor::getColumnSpan(int column, int row) const
{
	const Cell* cell = cellAt(column, row);
	return cell ? (horizontal_ ? cell->xSpan : cell->ySpan) : -1;
}

int GridProcessor::getRowSpan(int column, int row) const
{
	const Cell* cell = cellAt(column, row);
	return cell ? (horizontal_ ? cell->ySpan : cell->xSpan) : -1;
}

const Extent* GridProcessor::getColumnWidth(int column) const
{
	const auto& extents = horizontal_ ? xExtents_ : yExtents_;
	// Null means either a column without a set width or an index out of range.
	return column >= 0 && column < static_cast<int>(extents.size()) ? extents[static_cast<size_t>(column)].get()
																	: nullptr;
}

const Extent* GridProcessor::getRowHeight(int row) const
{
	const auto& extents = horizontal_ ? yExtents_ : xExtents_;
	return row >= 0 && row < static_cast<int>(extents.size()) ? extents[static_cast<size_t>(row)].get() : nullptr;
}

}  // namespace ovk
