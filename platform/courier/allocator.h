// Hands out ids from a fixed inclusive range, round-robin: a freed id comes
// back only after the cursor has gone round, so a stale reference to a removed
// object does not meet a new object at once. Holds only the ids in use, as
// bits of 64-id words: ids in use lie close together (a store's objects), so
// a million of them cost about a bit each, not a tree node each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace zt {

class Allocator {
public:
	// Ids first..last inclusive. BADID (0xffffffff) is never handed out, so a
	// range ending there ends at 0xfffffffe; first > last gives an empty range.
	Allocator(uint32_t first, uint32_t last);

	// The next free id after the last one handed out (after last comes first);
	// BADID when every id is taken.
	uint32_t allocate();
	// Takes a given id; false when it is outside the range or already taken.
	bool allocate(uint32_t id);
	bool isAllocated(uint32_t id) const;
	Allocator(const Allocator&) = delete;
	Allocator& operator=(const Allocator&) = delete;
	void free(uint32_t id);
	size_t count() const { return count_; }

	uint32_t first() const { return first_; }
	uint32_t last() const { return last_; }

private:
	// The word of id's bit; end() when no id of it is in use.
	std::map<uint32_t, uint64_t>::iterator wordOf(uint32_t id) const;

	uint32_t first_;
	uint32_t last_;
	uint64_t cursor_;  // the next candidate; last_ + 1 wraps to first_
	// id / 64 -> the word whose bit id % 64 is set for an id in use; no
	// empty words are kept.
	std::map<uint32_t, uint64_t> words_;
	// The word touched last: ids come in runs (a store loading, adds one after
	// another), so the next question is mostly about it. end() when none.
	mutable std::map<uint32_t, uint64_t>::iterator recent_ = words_.end();
	size_t count_ = 0;
};

}  // namespace zt
