// An index of the network maps' items by map and position.
#include "server/netmap/item_spots.h"

#include <algorithm>
#include <limits>

#include "base/schema/map_types.h"
#include "common/msgmap/amap.h"
#include "common/msgmap/index_keeper.h"
#include "server/netmap/element_placement.h"

namespace {

constexpr int64_t kLastCoordinate = std::numeric_limits<uint32_t>::max();

const NetworkMapElement* itemOf(const BaseObject& object)
{
	const auto& element = static_cast<const NetworkMapElement&>(object);
	return element.type == kItemElement ? &element : nullptr;
}

}  // namespace

ItemSpots::ItemSpots(AMap& elements) : elements_(elements)
{
	listening_ = elements_.addListener(indexKeeper(elements_,
		{[this](const BaseObject& object) { update(object); }, [this](uint32_t id) { forget(id); },
			[this] { clear(); }}));
}

ItemSpots::~ItemSpots() = default;

bool ItemSpots::itemAt(uint32_t mapId, GridPoint spot, uint32_t except) const
{
	for (auto it = spots_.lower_bound({mapId, spot.x, spot.y, 0});
		 it != spots_.end() && it->mapId == mapId && it->x == spot.x && it->y == spot.y; ++it)
		if (holds(*it, except))
			return true;
	return false;
}

bool ItemSpots::itemNear(uint32_t mapId, const GridShape& shape, GridPoint point, uint32_t except) const
{
	// The closed ranges of x and y that gridCellTaken counts, within what a coordinate can hold.
	int64_t w = shape.itemWidth, h = shape.itemHeight;
	int64_t xLow = std::max<int64_t>(0, point.x - w + 1), xHigh = std::min(kLastCoordinate, point.x + w - 1);
	int64_t yLow = std::max<int64_t>(0, point.y - h + 1), yHigh = std::min(kLastCoordinate, point.y + h - 1);
	if (xLow > xHigh || yLow > yHigh)
		return false;
	// Each x of the range is one run of the set, ordered by y: the part of
	// a run outside the y range is skipped with one search.
	auto it = spots_.lower_bound({mapId, uint32_t(xLow), uint32_t(yLow), 0});
	while (it != spots_.end() && it->mapId == mapId && it->x <= xHigh) {
		if (it->y < yLow) {
			it = spots_.lower_bound({mapId, it->x, uint32_t(yLow), 0});
		} else if (it->y > yHigh) {
			if (it->x == kLastCoordinate)
				break;
			it = spots_.lower_bound({mapId, it->x + 1, uint32_t(yLow), 0});
		} else if (holds(*it, except)) {
			return true;
		} else {
			++it;
		}
	}
	return false;
}

bool ItemSpots::holds(const Spot& spot, uint32_t except) const
{
	if (spot.id == except)
		return false;
	const BaseObject* object = elements_.find(spot.id);
	const NetworkMapElement* item = object ? itemOf(*object) : nullptr;
	return item && item->mapID == spot.mapId && item->itemX == spot.x && item->itemY == spot.y;
}

void ItemSpots::clear()
{
	spots_.clear();
	at_.clear();
}

void ItemSpots::update(const BaseObject& object)
{
	const NetworkMapElement* item = itemOf(object);
	auto listed = at_.find(object.id);
	// Most changes (a label, a colour) leave the element where it was.
	if (item && listed != at_.end() && *listed->second == Spot{item->mapID, item->itemX, item->itemY, object.id})
		return;
	forget(object.id);
	if (item)
		at_.emplace(object.id, spots_.insert({item->mapID, item->itemX, item->itemY, object.id}).first);
}

void ItemSpots::forget(uint32_t id)
{
	auto listed = at_.find(id);
	if (listed == at_.end())
		return;
	spots_.erase(listed->second);
	at_.erase(listed);
}
