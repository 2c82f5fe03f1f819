// The objects of one unordered map that share a key read from their fields,
// found without walking the map. A listener on the map keeps the index, so
// that every way an object comes in (a load, a client's add, a paste, an
// undo or redo, the server's own add), has its fields set or leaves is
// followed; what a lookup returns is checked against the map as it is now.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/object/refobject.h"
#include "server/netmap/keyed_entries.h"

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
	void clear() { listed_.clear(); }
	// The objects listed under a key.
	uint32_t listedCount() const { return uint32_t(listed_.size()); }

private:
	// An object listed: its id and its key, in halves so that an entry takes
	// 12 bytes. Every drawn device's element has one.
	struct Listed {
		uint32_t id = BADID;
		uint32_t keyLow = 0;
		uint32_t keyHigh = 0;
		uint64_t key() const { return uint64_t(keyHigh) << 32 | keyLow; }
	};

	void update(const BaseObject& object);

	AMap& map_;
	KeyOf keyOf_;
	KeyedEntries<Listed> listed_;
	ref<ListenerRecord> listening_;
};
