// An index of a map's objects by a key, kept by a listener on the map.
#include "server/rules/objects_by_key.h"

#include <algorithm>

#include "common/msgmap/amap.h"
#include "common/msgmap/index_keeper.h"

// Indexes a map's objects by 64-bit key through the map's listener callbacks; lookups gather ids
// from the index, then fetch the objects from the map.
ObjectsByKey::ObjectsByKey(AMap& map, KeyOf keyOf) : map_(map), keyOf_(std::move(keyOf))
{
	listening_ = map_.addListener(indexKeeper(map_,
		{[this](const BaseObject& object) { update(object); }, [this](uint32_t id) { listed_.erase(id); },
			[this] { clear(); }}));
}

ObjectsByKey::~ObjectsByKey() = default;

std::vector<ref<BaseObject>> ObjectsByKey::objectsWith(uint64_t key) const
{
	std::vector<uint32_t> ids;
	listed_.forEachWithKey(key, [&](const Listed& entry) { ids.push_back(entry.id); });
	std::sort(ids.begin(), ids.end());
	std::vector<ref<BaseObject>> found;
	// An id whose object has gone or whose key has since changed is passed over.
	for (uint32_t id : ids)
		if (BaseObject* object = map_.find(id); object && keyOf_(*object) == key)
			found.emplace_back(object);
	return found;
}

void ObjectsByKey::update(const BaseObject& object)
{
	std::optional<uint64_t> key = keyOf_(object);
	if (const Listed* listed = listed_.find(object.id)) {
		// An unchanged key keeps its entry; a key that became none is only erased.
		if (key == listed->key())
			return;
		listed_.erase(object.id);
	}
	// Key 0x100000002 is stored as low 2, high 1.
	if (key)
		listed_.insert({object.id, uint32_t(*key), uint32_t(*key >> 32)});
}
