// Where the item elements of every network map sit, kept by a listener on
// the elements map, so that placing a new item asks about its own map and
// spot instead of walking every element of the store. Links and
// dependencies are not items and are not listed.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/object/refobject.h"
#include "server/netmap/layout_grid.h"

class AMap;
class BaseObject;
class ListenerRecord;
class NetworkMapElement;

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
	// How many times an item's old entry had to be looked for among all
	// entries, as a move to another spot or map costs.
	size_t searchesById() const { return searchesById_; }

private:
	// 12 bytes an item: a map's items sit in one sorted array, by x, then y, then id.
	struct Spot {
		uint32_t x;
		uint32_t y;
		uint32_t id;
		auto operator<=>(const Spot&) const = default;
	};
	using Spots = std::vector<Spot>;
	using Maps = std::unordered_map<uint32_t, Spots>;  // by map id

	void onEvent(uint32_t event, BaseObject* object);
	void add(const NetworkMapElement& item);
	void update(const NetworkMapElement& item);
	void remove(const NetworkMapElement& item);
	// Takes out the entry of the element id, wherever it is.
	void forgetAnywhere(uint32_t id);
	// Takes out the entry at of the map listed, and the map's array once it is empty.
	void erase(Maps::iterator listed, Spots::const_iterator at);
	void refill();
	// Whether the listed spot of map mapId is still where its element is, and it is not except.
	bool holds(uint32_t mapId, const Spot& spot, uint32_t except) const;

	AMap& elements_;
	Maps maps_;
	size_t searchesById_ = 0;
	ref<ListenerRecord> listening_;
};
