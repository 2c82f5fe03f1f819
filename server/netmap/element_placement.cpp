// Placement of new items on a network map.
#include "server/netmap/element_placement.h"

#include "base/schema/map_types.h"
#include "common/msgmap/amsgmap.h"

namespace {

constexpr uint32_t kSameSpotStep = 20;

template <class F>
const NetworkMapElement* findItem(const AMsgMap& elements, uint32_t mapId, F&& matches)
{
	for (BaseObject* object = elements.next(nullptr); object; object = elements.next(object)) {
		auto* other = static_cast<const NetworkMapElement*>(object);
		if (other->mapID == mapId && other->type == kItemElement && matches(*other))
			return other;
	}
	return nullptr;
}

}  // namespace

void moveOffOtherItems(const AMsgMap& elements, NetworkMapElement& element)
{
	if (element.type != kItemElement)
		return;
	auto sameSpot = [&](const NetworkMapElement& other) {
		return &other != &element && other.itemX == element.itemX && other.itemY == element.itemY;
	};
	while (findItem(elements, element.mapID, sameSpot)) {
		element.itemX += kSameSpotStep;
		element.itemY += kSameSpotStep;
	}
}

bool mapCellTaken(const AMsgMap& elements, const NetworkMapElement& placed, const GridShape& shape, GridPoint point)
{
	return findItem(elements, placed.mapID, [&](const NetworkMapElement& item) {
		return &item != &placed && gridCellTaken(shape, point, GridPoint{item.itemX, item.itemY});
	}) != nullptr;
}

GridPoint freeGridPosition(const AMsgMap& elements, const NetworkMapElement& placed, const GridShape& shape,
	GridCursor& cursor)
{
	auto occupied = [&](GridPoint point) { return mapCellTaken(elements, placed, shape, point); };
	resetCursor(shape, cursor, occupied);
	return findFreePosition(shape, cursor, occupied);
}
