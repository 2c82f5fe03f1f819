// RelatedIndex: which objects of one map point at an id through one field (a
// u32 id or a list of ids), in the map's order. A label's "[Device.ServicesDown]"
// asks it once per element: walking every service for each element made a
// label round cost elements times services. The index is built once and
// built again only when the map's listener reports an object added,
// removed, moved or pointing elsewhere; a status change leaves it as it is.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/object/base_object.h"

class AMsgMap;
class ObjectProperty;

class RelatedIndex {
public:
	explicit RelatedIndex(const ObjectProperty& key) : key_(key) {}
	RelatedIndex(const RelatedIndex&) = delete;
	RelatedIndex& operator=(const RelatedIndex&) = delete;

	// The ids of map's objects whose key field names id, in map order.
	const std::vector<uint32_t>& pointingAt(AMsgMap& map, uint32_t id);

	// How often the index was built (for tests).
	uint32_t builds() const { return builds_; }

private:
	// What the index knew of an object: the ids it named and its successor.
	struct Known {
		std::vector<uint32_t> names;
		uint32_t nextId;
	};
	std::vector<uint32_t> namesOf(const BaseObject& object) const;
	Known knownOf(AMsgMap& map, const BaseObject& object) const;
	void build(AMsgMap& map);
	void heard(uint32_t event, BaseObject* object);

	const ObjectProperty& key_;
	AMsgMap* map_ = nullptr;
	ref<ListenerRecord> listening_;
	bool stale_ = true;
	uint32_t builds_ = 0;
	std::unordered_map<uint32_t, Known> known_;
	std::unordered_map<uint32_t, std::vector<uint32_t>> pointing_;
};
