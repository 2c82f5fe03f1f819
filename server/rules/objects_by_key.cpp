// An index of a map's objects by a key, kept by a listener on the map.
#include "server/rules/objects_by_key.h"

#include <algorithm>
#include <bit>

#include "base/object/check.h"
#include "common/msgmap/amap.h"
#include "common/msgmap/index_keeper.h"

namespace {

constexpr size_t kFewestSlots = 16;

// Fibonacci hashing: the top bits of the product, as many as the table's
// size has, so that ids and keys that follow each other spread out.
size_t topBits(uint64_t product, size_t slots) { return size_t(product >> (64 - std::countr_zero(slots))); }

// How far a slot lies past where its probe started, in a table of slots.
size_t distance(size_t from, size_t to, size_t slots) { return (to - from) & (slots - 1); }

// Empties a slot of a linearly probed table and moves each entry of the run
// after it that would no longer be found from its home back into the gap
// (deletion without tombstones). home reads an entry's home slot.
template <class Slot, class Home>
void closeGap(std::vector<Slot>& table, size_t gap, const Slot& free, Home home)
{
	size_t slots = table.size();
	for (size_t at = (gap + 1) & (slots - 1);; at = (at + 1) & (slots - 1)) {
		if (table[at] == free)
			break;
		if (distance(home(table[at]), at, slots) >= distance(gap, at, slots)) {
			table[gap] = table[at];
			gap = at;
		}
	}
	table[gap] = free;
}

}  // namespace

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
	if (!byKey_.empty())
		for (size_t at = keyHome(key); byKey_[at] != BADID; at = (at + 1) & (byKey_.size() - 1))
			if (keyOfListed(byKey_[at]) == key)
				listed.push_back(byKey_[at]);
	std::sort(listed.begin(), listed.end());
	std::vector<ref<BaseObject>> found;
	for (uint32_t id : listed)
		if (BaseObject* object = map_.find(id); object && keyOf_(*object) == key)
			found.emplace_back(object);
	return found;
}

void ObjectsByKey::clear()
{
	byId_ = {};
	byKey_ = {};
	count_ = 0;
}

void ObjectsByKey::update(const BaseObject& object)
{
	std::optional<uint64_t> key = keyOf_(object);
	size_t slot = slotOf(object.id);
	if (slot != byId_.size()) {
		if (key == byId_[slot].key())
			return;
		unlist(slot);
	}
	if (key)
		list(object.id, *key);
}

void ObjectsByKey::forget(uint32_t id)
{
	size_t slot = slotOf(id);
	if (slot != byId_.size())
		unlist(slot);
}

void ObjectsByKey::list(uint32_t id, uint64_t key)
{
	WDX_ASSERT(id != BADID);
	if ((count_ + 1) * 4 > byId_.size() * 3)
		resize(std::max(kFewestSlots, byId_.size() * 2));
	size_t mask = byId_.size() - 1;
	size_t at = idHome(id);
	while (byId_[at].id != BADID)
		at = (at + 1) & mask;
	byId_[at] = {id, uint32_t(key), uint32_t(key >> 32)};
	at = keyHome(key);
	while (byKey_[at] != BADID)
		at = (at + 1) & mask;
	byKey_[at] = id;
	count_++;
}

void ObjectsByKey::unlist(size_t slot)
{
	uint32_t id = byId_[slot].id;
	size_t mask = byKey_.size() - 1;
	size_t at = keyHome(byId_[slot].key());
	while (byKey_[at] != id)
		at = (at + 1) & mask;
	// Keys are read from byId_, so the id leaves byKey_ first.
	closeGap(byKey_, at, BADID, [this](uint32_t listed) { return keyHome(keyOfListed(listed)); });
	closeGap(byId_, slot, Listed{BADID, 0, 0}, [this](const Listed& listed) { return idHome(listed.id); });
	count_--;
}

size_t ObjectsByKey::slotOf(uint32_t id) const
{
	if (byId_.empty())
		return 0;
	for (size_t at = idHome(id); byId_[at].id != BADID; at = (at + 1) & (byId_.size() - 1))
		if (byId_[at].id == id)
			return at;
	return byId_.size();
}

size_t ObjectsByKey::idHome(uint32_t id) const { return topBits(uint64_t(id) * 0x9e3779b97f4a7c15ull, byId_.size()); }

size_t ObjectsByKey::keyHome(uint64_t key) const { return topBits(key * 0x9e3779b97f4a7c15ull, byKey_.size()); }

void ObjectsByKey::resize(size_t slots)
{
	std::vector<Listed> listed = std::move(byId_);
	byId_.assign(slots, Listed{BADID, 0, 0});
	byKey_.assign(slots, BADID);
	count_ = 0;
	for (const Listed& entry : listed)
		if (entry.id != BADID)
			list(entry.id, entry.key());
}
