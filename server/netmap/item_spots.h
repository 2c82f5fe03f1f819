// Where the item elements of every network map sit, kept by a listener on
// the elements map, so that placing a new item asks about its own map and
// spot instead of walking every element of the store. Links and
// dependencies are not items and are not listed.
#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>

#include "base/object/refobject.h"
#include "server/netmap/layout_grid.h"

class AMap;
class BaseObject;
class ListenerRecord;

class ItemSpots {
public:
	// Follows elements from now on; elements must outlive this index.
	explicit ItemSpots(AMap& elements);
	~ItemSpots();
	ItemSpots(const ItemSpots&) = delete;
	ItemSpots& operator=(const ItemSpots&) = delete;

	// Whether an item of map mapId other than the element except sits at exactly spot.
	bool itemAt(uint32_t mapId, GridPoint spot, uint32_t except) const;
	// Whether an item of map mapId other than the element except lies
	// within one cell of point (gridCellTaken).
	bool itemNear(uint32_t mapId, const GridShape& shape, GridPoint point, uint32_t except) const;
	// Forgets every item: the map is about to be emptied without a word.
	void clear();

private:
	struct Spot {
		uint32_t mapId;
		uint32_t x;
		uint32_t y;
		uint32_t id;
		auto operator<=>(const Spot&) const = default;
	};
	using Spots = std::set<Spot>;

	void update(const BaseObject& object);
	void forget(uint32_t id);
	// Whether the listed spot is still where its element is, and it is not except.
	bool holds(const Spot& spot, uint32_t except) const;

	AMap& elements_;
	Spots spots_;                                       // by map, then x, then y
	std::unordered_map<uint32_t, Spots::iterator> at_;  // each listed element's entry, by id
	ref<ListenerRecord> listening_;
};
