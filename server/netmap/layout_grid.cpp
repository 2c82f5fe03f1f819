// Placement of new items on a network map's grid.
#include "server/netmap/layout_grid.h"

#include <cstdint>

#include "base/schema/config_types.h"

// A cursor is turned into a point, stepped through the grid and moved on until the caller's
// occupied test finds a free place. Placing a single item continues from the cursor it is given,
// while a reset walks again from the origin. The caller keeps the cursor between calls.
GridShape GridShape::of(const ServerConfiguration& config)
{
	return GridShape{config.discoverItemWidth, config.discoverItemHeight, config.discoverBigRow,
		config.discoverBigColumn, config.discoverWholeRow};
}

GridPoint gridPosition(const GridShape& shape, const GridCursor& cursor)
{
	// The cell's centre plus a margin of 10. With itemWidth 100 and bigColumn 5, block column 1
	// and column 2 give 100 * 7 + 50 + 10 = 760.
	uint32_t x = shape.itemWidth * (shape.bigColumn * cursor.bigColumn + cursor.column) + shape.itemWidth / 2 + 10;
	uint32_t y = shape.itemHeight * (cursor.row + shape.bigRow * cursor.bigRow) + shape.itemHeight / 2 + 10;
	return GridPoint{x, y};
}

void advanceCursor(const GridShape& shape, GridCursor& cursor)
{
	if (++cursor.row != shape.bigRow)
		return;
	cursor.row = 0;
	if (++cursor.column != shape.bigColumn)
		return;
	cursor.column = 0;
	if (++cursor.bigRow != shape.wholeRow)
		return;
	cursor.bigRow = 0;
	cursor.bigColumn++;
}

bool gridCellTaken(const GridShape& shape, GridPoint point, GridPoint item)
{
	// Signed and wide: a point near the origin must not wrap below zero.
	int64_t x = point.x, y = point.y, w = shape.itemWidth, h = shape.itemHeight;
	return x - w < item.x && item.x < x + w && y - h < item.y && item.y < y + h;
}

GridPoint findFreePosition(const GridShape& shape, GridCursor& cursor, const GridOccupied& occupied)
{
	GridPoint point = gridPosition(shape, cursor);
	// At most 1000 positions are tested, the last of them returned even if occupied.
	for (uint32_t tries = 1; occupied(point) && tries < kGridSearchLimit; tries++) {
		advanceCursor(shape, cursor);
		point = gridPosition(shape, cursor);
	}
	return point;
}

void resetCursor(const GridShape& shape, GridCursor& cursor, const GridOccupied& occupied)
{
	GridCursor walk;
	cursor = walk;
	uint32_t run = 0;
	// If no full run turns up, the cursor keeps the start of the last free run met, or the origin.
	for (uint32_t step = 0; step < kGridSearchLimit + kGridFreeRun && run < kGridFreeRun; step++) {
		if (occupied(gridPosition(shape, walk))) {
			run = 0;
		} else {
			if (run == 0)
				cursor = walk;
			run++;
		}
		advanceCursor(shape, walk);
	}
}
