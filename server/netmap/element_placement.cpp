// Placement of new items on a network map.
#include "server/netmap/element_placement.h"

#include "base/schema/map_types.h"
#include "server/netmap/item_spots.h"

namespace {

// Finds a place for an item element, either by stepping it diagonally off taken spots or by
// searching the grid for free cells.
constexpr uint32_t kSameSpotStep = 20;

}  // namespace

void moveOffOtherItems(const ItemSpots& items, NetworkMapElement& element)
{
	if (element.type != kItemElement)
		return;
	// With other items at (100, 100) and (120, 120), an element at (100, 100) ends at (140, 140).
	while (items.itemAt(element.mapID, GridPoint{element.itemX, element.itemY}, element.id)) {
		element.itemX += kSameSpotStep;
		element.itemY += kSameSpotStep;
	}
}

GridPoint freeGridPosition(const ItemSpots& items, const NetworkMapElement& placed, const GridShape& shape,
	GridCursor& cursor)
{
	auto occupied = [&](GridPoint point) { return items.itemNear(placed.mapID, shape, point, placed.id); };
	resetCursor(shape, cursor, occupied);
	return findFreePosition(shape, cursor, occupied);
}
