// The name index's table: linear probing, removals closing their gap by
// moving later entries back, so that no tombstone is left behind.
#include "common/msgmap/name_index.h"

#include <functional>
#include <string>

uint32_t NameIndex::hashOf(std::string_view name)
{
	const size_t full = std::hash<std::string_view>{}(name);
	return uint32_t(full) ^ uint32_t(uint64_t(full) >> 32);
}

// At most three quarters full: a probe for an entry that is there (every
// check of a stored name) then passes some two slots on average.
bool NameIndex::roomFor(size_t count, size_t slots) { return 4 * count <= 3 * slots; }

size_t NameIndex::home(uint32_t hash) const
{
	// The hash's high bits spread by a multiply pick the slot.
	return shift_ >= 32 ? 0 : size_t(uint32_t(hash * 0x9e3779b9u) >> shift_);
}

void NameIndex::reset(size_t count)
{
	size_t slots = 8;
	unsigned bits = 3;
	while (!roomFor(count, slots)) {
		slots *= 2;
		bits++;
	}
	slots_.assign(slots, Slot{});
	shift_ = 32 - bits;
	size_ = 0;
}

void NameIndex::place(Slot slot)
{
	size_t at = home(slot.hash);
	while (slots_[at].id != kEmpty)
		at = (at + 1) & mask();
	slots_[at] = slot;
}

void NameIndex::insert(uint32_t hash, uint32_t id)
{
	if (!roomFor(size_ + 1, slots_.size())) {
		std::vector<Slot> old;
		old.swap(slots_);
		const size_t held = size_;
		reset(held + 1 > 2 * held ? held + 1 : 2 * held);
		for (const Slot& slot : old)
			if (slot.id != kEmpty)
				place(slot);
		size_ = held;
	}
	place({hash, id});
	size_++;
}

size_t NameIndex::slotOf(uint32_t hash, uint32_t id) const
{
	if (slots_.empty())
		return 0;
	for (size_t at = home(hash); slots_[at].id != kEmpty; at = (at + 1) & mask())
		if (slots_[at].hash == hash && slots_[at].id == id)
			return at;
	return slots_.size();
}

bool NameIndex::contains(uint32_t hash, uint32_t id) const { return slotOf(hash, id) < slots_.size(); }

bool NameIndex::erase(uint32_t hash, uint32_t id)
{
	size_t gap = slotOf(hash, id);
	if (gap >= slots_.size())
		return false;
	// Each later entry of the run moves into the gap when its home does not
	// lie between the gap and it (cyclically): a search for it, starting at
	// its home, passes the gap.
	for (size_t at = (gap + 1) & mask(); slots_[at].id != kEmpty; at = (at + 1) & mask()) {
		const size_t from = home(slots_[at].hash);
		const bool homeAfterGap = gap <= at ? (gap < from && from <= at) : (gap < from || from <= at);
		if (homeAfterGap)
			continue;
		slots_[gap] = slots_[at];
		gap = at;
	}
	slots_[gap] = Slot{};
	size_--;
	return true;
}
