// The grid that places new map items: the order of its positions, what
// counts as taken, and where a search and a reset leave the cursor.
#include "server/netmap/layout_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const GridShape kShape{100, 60, 3, 2, 2};

std::vector<GridPoint> walk(const GridShape& shape, size_t count)
{
	std::vector<GridPoint> out;
	GridCursor cursor;
	for (size_t i = 0; i < count; i++, advanceCursor(shape, cursor))
		out.push_back(gridPosition(shape, cursor));
	return out;
}

TEST(LayoutGridTest, PositionsRunDownRowsThenAcrossColumnsThenBlocks)
{
	std::vector<GridPoint> points = walk(kShape, 13);
	const std::vector<GridPoint> expected = {
		{60, 40}, {60, 100}, {60, 160}, {160, 40}, {160, 100}, {160, 160},    // first block
		{60, 220}, {60, 280}, {60, 340}, {160, 220}, {160, 280}, {160, 340},  // the block below
		{260, 40},  // after wholeRow blocks the next block column
	};
	EXPECT_EQ(points, expected);
}

TEST(LayoutGridTest, CellIsTakenOnlyStrictlyInsideOneCellAround)
{
	struct Case {
		GridPoint item;
		bool taken;
	};
	const Case cases[] = {
		{{60, 40}, true},
		{{159, 99}, true},
		{{160, 40}, false},  // one full width away
		{{60, 100}, false},  // one full height away
		{{0, 0}, true},      // near the origin nothing wraps
		{{0, 101}, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(gridCellTaken(kShape, {60, 40}, c.item), c.taken) << c.item.x << "," << c.item.y;
}

TEST(LayoutGridTest, SearchSkipsTakenPositionsAndStaysOnTheFreeOne)
{
	std::vector<GridPoint> taken = walk(kShape, 4);
	auto occupied = [&](GridPoint p) {
		for (GridPoint item : taken)
			if (gridCellTaken(kShape, p, item))
				return true;
		return false;
	};
	GridCursor cursor;
	EXPECT_EQ(findFreePosition(kShape, cursor, occupied), (GridPoint{160, 100}));
	EXPECT_EQ(findFreePosition(kShape, cursor, occupied), (GridPoint{160, 100}));
}

TEST(LayoutGridTest, FullGridHandsOutTheLastPositionTried)
{
	GridCursor cursor;
	GridPoint point = findFreePosition(kShape, cursor, [](GridPoint) { return true; });
	EXPECT_EQ(point, walk(kShape, kGridSearchLimit).back());
}

TEST(LayoutGridTest, ResetFindsTheFirstRunOfFreePositions)
{
	std::vector<GridPoint> points = walk(kShape, 60);
	// A hole at the 3rd position is too short a run; the 26th starts a long one.
	std::vector<GridPoint> taken(points.begin(), points.begin() + 25);
	taken.erase(taken.begin() + 2);
	taken.push_back(points[30]);  // breaks the run that starts at the 26th...
	auto occupied = [&](GridPoint p) {
		for (GridPoint item : taken)
			if (item == p)
				return true;
		return false;
	};
	GridCursor cursor;
	resetCursor(kShape, cursor, occupied);
	EXPECT_EQ(gridPosition(kShape, cursor), points[31]);  // ...so the run starts after it
}

}  // namespace
