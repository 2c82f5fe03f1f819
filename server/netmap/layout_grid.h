// The grid in which new items of a network map are placed: items sit in
// rows and columns, grouped into big blocks of bigRow rows by bigColumn
// columns; wholeRow blocks are stacked downwards before the next block
// column starts to their right.
#pragma once

#include <cstdint>
#include <functional>

class ServerConfiguration;

struct GridShape {
	uint32_t itemWidth = 0;
	uint32_t itemHeight = 0;
	uint32_t bigRow = 0;
	uint32_t bigColumn = 0;
	uint32_t wholeRow = 0;

	static GridShape of(const ServerConfiguration& config);
};

// Where the map's next item goes; all zero for a new map.
struct GridCursor {
	uint32_t bigColumn = 0;
	uint32_t bigRow = 0;
	uint32_t column = 0;
	uint32_t row = 0;
};

struct GridPoint {
	uint32_t x = 0;
	uint32_t y = 0;
	bool operator==(const GridPoint&) const = default;
};

// Whether an item of the map is too close to that point to place another there.
using GridOccupied = std::function<bool(GridPoint)>;

// After this many occupied positions the search hands out the last one.
constexpr uint32_t kGridSearchLimit = 1000;
// A reset cursor starts the first run of this many free positions.
constexpr uint32_t kGridFreeRun = 20;

GridPoint gridPosition(const GridShape& shape, const GridCursor& cursor);
// Down one row, then across one column, then down one block, then across one block column.
void advanceCursor(const GridShape& shape, GridCursor& cursor);
// An item at item takes less than one cell's width and height from point.
bool gridCellTaken(const GridShape& shape, GridPoint point, GridPoint item);
// The first free position from the cursor on; the cursor stays on it.
GridPoint findFreePosition(const GridShape& shape, GridCursor& cursor, const GridOccupied& occupied);
// Moves the cursor to the start of the first run of free positions from the grid's origin.
void resetCursor(const GridShape& shape, GridCursor& cursor, const GridOccupied& occupied);
