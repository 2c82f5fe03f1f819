// The objects of one unordered map that share a key read from their fields,
// found without walking the map. A listener on the map keeps the index, so
// that every way an object comes in (a load, a client's add, a paste, an
// undo or redo, the server's own add), has its fields set or leaves is
// followed; what a lookup returns is checked against the map as it is now.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/object/refobject.h"

class AMap;
class BaseObject;
class ListenerRecord;

class ObjectsByKey {
public:
	// The key of an object, none for an object that is never looked up.
	using KeyOf = std::function<std::optional<uint64_t>(const BaseObject&)>;

	// Follows map from now on; map must outlive this index.
	ObjectsByKey(AMap& map, KeyOf keyOf);
	~ObjectsByKey();
	ObjectsByKey(const ObjectsByKey&) = delete;
	ObjectsByKey& operator=(const ObjectsByKey&) = delete;

	// The objects of the map whose key is key, held, in ascending id order:
	// the order in which a walk of an unordered map meets them.
	std::vector<ref<BaseObject>> objectsWith(uint64_t key) const;
	// Forgets every object: the map is about to be emptied without a word.
	void clear();

private:
	void update(const BaseObject& object);
	void forget(uint32_t id);
	void unlist(uint64_t key, uint32_t id);

	AMap& map_;
	KeyOf keyOf_;
	std::unordered_multimap<uint64_t, uint32_t> ids_;  // by key
	std::unordered_map<uint32_t, uint64_t> keys_;      // the key each id is listed under
	ref<ListenerRecord> listening_;
};
