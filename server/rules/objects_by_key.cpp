// An index of a map's objects by a key, kept by a listener on the map.
#include "server/rules/objects_by_key.h"

#include <algorithm>

#include "common/msgmap/amap.h"
#include "common/msgmap/index_keeper.h"

ObjectsByKey::ObjectsByKey(AMap& map, KeyOf keyOf) : map_(map), keyOf_(std::move(keyOf))
{
	listening_ = map_.addListener(indexKeeper(map_,
		{[this](const BaseObject& object) { update(object); }, [this](uint32_t id) { forget(id); },
			[this] { clear(); }}));
}

ObjectsByKey::~ObjectsByKey() = default;

std::vector<ref<BaseObject>> ObjectsByKey::objectsWith(uint64_t key) const
{
	std::vector<uint32_t> listed;
	auto [from, to] = ids_.equal_range(key);
	for (auto it = from; it != to; ++it)
		listed.push_back(it->second);
	std::sort(listed.begin(), listed.end());
	std::vector<ref<BaseObject>> found;
	for (uint32_t id : listed)
		if (BaseObject* object = map_.find(id); object && keyOf_(*object) == key)
			found.emplace_back(object);
	return found;
}

void ObjectsByKey::clear()
{
	ids_.clear();
	keys_.clear();
}

void ObjectsByKey::update(const BaseObject& object)
{
	std::optional<uint64_t> key = keyOf_(object);
	auto listed = keys_.find(object.id);
	if (listed != keys_.end()) {
		if (key == listed->second)
			return;
		unlist(listed->second, object.id);
		keys_.erase(listed);
	}
	if (!key)
		return;
	keys_.emplace(object.id, *key);
	ids_.emplace(*key, object.id);
}

void ObjectsByKey::forget(uint32_t id)
{
	auto listed = keys_.find(id);
	if (listed == keys_.end())
		return;
	unlist(listed->second, id);
	keys_.erase(listed);
}

void ObjectsByKey::unlist(uint64_t key, uint32_t id)
{
	auto [from, to] = ids_.equal_range(key);
	for (auto it = from; it != to; ++it)
		if (it->second == id) {
			ids_.erase(it);
			return;
		}
}
