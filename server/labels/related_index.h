// RelatedIndex: which objects of one map point at an id through one field (a
// u32 id or a list of ids), in the map's order. A label's "[Device.ServicesDown]"
// asks it once per element: walking every service for each element made a
// label round cost elements times services. The index is built once and then
// kept up to date by the map's listener, one object at a time: an added,
// removed or re-pointed object enters or leaves the lists of the ids it
// names, so an add costs the same whether labels read the index or not. Only
// in a map of user-given order, where an object's place is not its id, does
// an add or a move have the index built again; a status change never does.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/object/base_object.h"
#include "server/labels/id_list.h"

class AMsgMap;
class ObjectProperty;

class RelatedIndex {
public:
	explicit RelatedIndex(const ObjectProperty& key) : key_(key) {}
	RelatedIndex(const RelatedIndex&) = delete;
	RelatedIndex& operator=(const RelatedIndex&) = delete;

	// The ids of map's objects whose key field names id, in map order.
	std::span<const uint32_t> pointingAt(AMsgMap& map, uint32_t id);

	// How often the index was built (for tests).
	uint32_t builds() const { return builds_; }

private:
	// What the index knew of an object: the ids it named and its successor
	// (this one only in a map of user-given order).
	struct Known {
		IdList names;
		uint32_t nextId;
	};
	IdList namesOf(const BaseObject& object) const;
	Known knownOf(AMsgMap& map, const BaseObject& object) const;
	void build(AMsgMap& map);
	void heard(uint32_t event, BaseObject* object);
	// The same for a map in id order, one object at a time.
	void heardInIdOrder(uint32_t event, BaseObject& object);
	// The object joins (or leaves) the lists of the ids it names.
	void enter(uint32_t objectId, const IdList& names);
	void leave(uint32_t objectId, const IdList& names);

	const ObjectProperty& key_;
	AMsgMap* map_ = nullptr;
	ref<ListenerRecord> listening_;
	bool stale_ = true;
	uint32_t builds_ = 0;
	std::unordered_map<uint32_t, Known> known_;
	// Both have an entry per object of the map (a service per device):
	// lists of one id cost nothing beside their entry.
	std::unordered_map<uint32_t, IdList> pointing_;
};
