// An index of the network maps' items by map and position.
#include "server/netmap/item_spots.h"

#include <algorithm>
#include <limits>

#include "base/schema/map_types.h"
#include "common/msgmap/amap.h"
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
	listening_ = elements_.addListener([this](uint32_t event, BaseObject* object) { onEvent(event, object); });
}

ItemSpots::~ItemSpots() = default;

// Only items are listed, and the events of links and dependencies (a link's
// usage changes often) are let by without a search. An item made into a
// line thus keeps its entry until it is an item again or the map is reset;
// holds() keeps such an entry from counting meanwhile.
void ItemSpots::onEvent(uint32_t event, BaseObject* object)
{
	if (event == LISTEN_RESET) {
		clear();
		refill();
		return;
	}
	// A change is told for objects outside any map too; those have no id.
	const NetworkMapElement* item = object && object->id != BADID ? itemOf(*object) : nullptr;
	if (!item)
		return;
	if (event == LISTEN_ADDED)
		add(*item);
	else if (event == LISTEN_CHANGED)
		update(*item);
	else if (event == LISTEN_REMOVED)
		remove(*item);
}

void ItemSpots::refill()
{
	for (BaseObject* o = elements_.nextById(nullptr); o; o = elements_.nextById(o))
		if (const NetworkMapElement* item = itemOf(*o))
			add(*item);
}

bool ItemSpots::itemAt(uint32_t mapId, GridPoint spot, uint32_t except) const
{
	auto listed = maps_.find(mapId);
	if (listed == maps_.end())
		return false;
	const Spots& spots = listed->second;
	for (auto it = std::lower_bound(spots.begin(), spots.end(), Spot{spot.x, spot.y, 0});
		 it != spots.end() && it->x == spot.x && it->y == spot.y; ++it)
		if (holds(mapId, *it, except))
			return true;
	return false;
}

bool ItemSpots::itemNear(uint32_t mapId, const GridShape& shape, GridPoint point, uint32_t except) const
{
	auto listed = maps_.find(mapId);
	if (listed == maps_.end())
		return false;
	const Spots& spots = listed->second;
	// The closed ranges of x and y that gridCellTaken counts, within what a coordinate can hold.
	int64_t w = shape.itemWidth, h = shape.itemHeight;
	int64_t xLow = std::max<int64_t>(0, point.x - w + 1), xHigh = std::min(kLastCoordinate, point.x + w - 1);
	int64_t yLow = std::max<int64_t>(0, point.y - h + 1), yHigh = std::min(kLastCoordinate, point.y + h - 1);
	if (xLow > xHigh || yLow > yHigh)
		return false;
	// Each x of the range is one run of the array, ordered by y: the part of
	// a run outside the y range is skipped with one search.
	auto from = [&](auto it, uint32_t x) { return std::lower_bound(it, spots.end(), Spot{x, uint32_t(yLow), 0}); };
	auto it = from(spots.begin(), uint32_t(xLow));
	while (it != spots.end() && it->x <= xHigh) {
		if (it->y < yLow) {
			it = from(it, it->x);
		} else if (it->y > yHigh) {
			if (it->x == kLastCoordinate)
				break;
			it = from(it, it->x + 1);
		} else if (holds(mapId, *it, except)) {
			return true;
		} else {
			++it;
		}
	}
	return false;
}

bool ItemSpots::holds(uint32_t mapId, const Spot& spot, uint32_t except) const
{
	if (spot.id == except)
		return false;
	const BaseObject* object = elements_.find(spot.id);
	const NetworkMapElement* item = object ? itemOf(*object) : nullptr;
	return item && item->mapID == mapId && item->itemX == spot.x && item->itemY == spot.y;
}

void ItemSpots::clear() { maps_.clear(); }

void ItemSpots::add(const NetworkMapElement& item)
{
	Spots& spots = maps_[item.mapID];
	const Spot spot{item.itemX, item.itemY, item.id};
	auto at = std::lower_bound(spots.begin(), spots.end(), spot);
	if (at != spots.end() && *at == spot)
		return;
	// Grown by a quarter rather than doubled: the spare room is most of
	// what the array costs beyond its entries.
	if (spots.size() == spots.capacity()) {
		size_t offset = at - spots.begin();
		spots.reserve(spots.size() + spots.size() / 4 + 8);
		at = spots.begin() + offset;
	}
	spots.insert(at, spot);
}

void ItemSpots::update(const NetworkMapElement& item)
{
	// Most changes (a label, a colour) leave the element where it was: its
	// entry is found at its spot and nothing more is done.
	auto listed = maps_.find(item.mapID);
	if (listed != maps_.end()) {
		const Spots& spots = listed->second;
		if (std::binary_search(spots.begin(), spots.end(), Spot{item.itemX, item.itemY, item.id}))
			return;
	}
	forgetAnywhere(item.id);
	add(item);
}

void ItemSpots::remove(const NetworkMapElement& item)
{
	// The leaving element comes with the spot it was listed at, unless it
	// was moved without a word.
	auto listed = maps_.find(item.mapID);
	if (listed != maps_.end()) {
		Spots& spots = listed->second;
		const Spot spot{item.itemX, item.itemY, item.id};
		auto at = std::lower_bound(spots.begin(), spots.end(), spot);
		if (at != spots.end() && *at == spot) {
			erase(listed, at);
			return;
		}
	}
	forgetAnywhere(item.id);
}

void ItemSpots::forgetAnywhere(uint32_t id)
{
	searchesById_++;
	for (auto listed = maps_.begin(); listed != maps_.end(); ++listed) {
		Spots& spots = listed->second;
		auto at = std::find_if(spots.begin(), spots.end(), [id](const Spot& spot) { return spot.id == id; });
		if (at == spots.end())
			continue;
		erase(listed, at);
		return;
	}
}

void ItemSpots::erase(Maps::iterator listed, Spots::const_iterator at)
{
	listed->second.erase(at);
	if (listed->second.empty())
		maps_.erase(listed);
}
