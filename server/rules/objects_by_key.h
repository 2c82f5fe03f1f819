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
	// The objects listed under a key.
	uint32_t listedCount() const { return count_; }

private:
	// An object listed: its id and the key it is listed under, in halves so
	// that a slot takes 12 bytes. Every drawn device has one.
	struct Listed {
		uint32_t id;  // BADID: a free slot
		uint32_t keyLow;
		uint32_t keyHigh;
		uint64_t key() const { return uint64_t(keyHigh) << 32 | keyLow; }
		friend bool operator==(const Listed&, const Listed&) = default;  // a free slot is {BADID, 0, 0}
	};

	void update(const BaseObject& object);
	void forget(uint32_t id);
	void list(uint32_t id, uint64_t key);
	void unlist(size_t slot);
	// The slot of byId_ that holds id; byId_.size() when none does.
	size_t slotOf(uint32_t id) const;
	size_t idHome(uint32_t id) const;
	size_t keyHome(uint64_t key) const;
	// The key under which the listed id stands.
	uint64_t keyOfListed(uint32_t id) const { return byId_[slotOf(id)].key(); }
	// Both tables with room for count objects at most three quarters full.
	void resize(size_t slots);

	AMap& map_;
	KeyOf keyOf_;
	// Two open-addressed tables of the same power-of-two size, probed
	// linearly: every listed id by its own hash, and every listed id again by
	// its key's hash (its key read from byId_), so that a key's lookup and an
	// add or change cost a few probes whatever the size of the map, at 16
	// bytes a slot where a node-based multimap and map cost 64 and more an
	// object.
	std::vector<Listed> byId_;
	std::vector<uint32_t> byKey_;  // ids; BADID: a free slot
	uint32_t count_ = 0;
	ref<ListenerRecord> listening_;
};
