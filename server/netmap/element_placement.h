// Where a new item element of a network map goes: off any item at exactly
// the same spot, and on the map's grid when it comes without a position.
#pragma once

#include "server/netmap/layout_grid.h"

class ItemSpots;
class NetworkMapElement;

// ElementTypeEnum and ItemTypeEnum of Network Map Element.
enum ElementType : uint32_t { kItemElement = 0, kLinkElement = 1, kDependencyElement = 2 };
enum ItemType : uint32_t { kDeviceItem = 0, kNetworkItem = 1, kSubmapItem = 2, kStaticItem = 3 };

// Moves element 20 right and down while another item of its map sits at
// exactly its spot, so that none hides another.
void moveOffOtherItems(const ItemSpots& items, NetworkMapElement& element);
// The start of the first run of free grid cells of placed's map, where no
// other item is within one cell.
GridPoint freeGridPosition(const ItemSpots& items, const NetworkMapElement& placed, const GridShape& shape,
	GridCursor& cursor);
