// NameIndex: which ids bear which name in one map, by a 32-bit hash of the
// name, in one open-addressed table of (hash, id) entries: no node per
// object, and a map's whole index filled in one pass into room made for all
// of it. It holds hashes only; the map checks a candidate against its object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class NameIndex {
public:
	static uint32_t hashOf(std::string_view name);

	// Empties the table and makes room for count entries without growing.
	void reset(size_t count);
	// Adds the entry; an entry already there is added again.
	void insert(uint32_t hash, uint32_t id);
	// Removes one entry (hash, id); false when there is none.
	bool erase(uint32_t hash, uint32_t id);
	bool contains(uint32_t hash, uint32_t id) const;
	// Whether fn(id) answers true for an entry of that hash whose id is not
	// excludedId; fn is asked of such entries only.
	template <class Fn>
	bool anyOther(uint32_t hash, uint32_t excludedId, Fn&& fn) const
	{
		if (slots_.empty())
			return false;
		for (size_t at = home(hash); slots_[at].id != kEmpty; at = (at + 1) & mask()) {
			const Slot& slot = slots_[at];
			if (slot.hash == hash && slot.id != excludedId && fn(slot.id))
				return true;
		}
		return false;
	}
	// Entries held, stale ones among them (the map tells which).
	size_t size() const { return size_; }

private:
	static constexpr uint32_t kEmpty = 0xffffffff;  // no object has that id
	struct Slot {
		uint32_t hash = 0;
		uint32_t id = kEmpty;
	};
	static bool roomFor(size_t count, size_t slots);
	size_t mask() const { return slots_.size() - 1; }
	size_t home(uint32_t hash) const;
	// The slot of (hash, id), or slots_.size() when absent.
	size_t slotOf(uint32_t hash, uint32_t id) const;
	void place(Slot slot);

	std::vector<Slot> slots_;  // a power of two, at most three quarters full
	size_t size_ = 0;
	unsigned shift_ = 32;  // 32 - log2(slots)
};
