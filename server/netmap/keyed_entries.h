// KeyedEntries: small records found by their id and by a key each carries,
// as the indexes beside a map keep one for each drawn device (an element
// and the item it draws). Two open-addressed tables of one power-of-two
// size, probed linearly and at most three quarters full: the entries by
// their id's hash, and their ids again by their key's hash (the key read
// from the entry), so that a lookup, an add or a removal costs a few probes
// whatever the size, at the entry's size and four bytes a slot where a
// node-based map and multimap cost 64 bytes and more an entry.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/object/values.h"

// Entry: a plain record with a uint32_t id (BADID in a free slot, which a
// default-made Entry is) and a uint64_t key() const.
template <class Entry>
class KeyedEntries {
public:
	Entry* find(uint32_t id) { return const_cast<Entry*>(std::as_const(*this).find(id)); }
	const Entry* find(uint32_t id) const
	{
		if (byId_.empty())
			return nullptr;
		for (size_t at = idHome(id); byId_[at].id != BADID; at = next(at))
			if (byId_[at].id == id)
				return &byId_[at];
		return nullptr;
	}
	// entry's id must not be listed yet. A found entry's key must not change.
	void insert(const Entry& entry)
	{
		if ((size_ + 1) * 4 > byId_.size() * 3)
			resize(std::max(kFewestSlots, byId_.size() * 2));
		size_t at = idHome(entry.id);
		while (byId_[at].id != BADID)
			at = next(at);
		byId_[at] = entry;
		at = keyHome(entry.key());
		while (byKey_[at] != BADID)
			at = next(at);
		byKey_[at] = entry.id;
		++size_;
	}
	// false when id is not listed.
	bool erase(uint32_t id)
	{
		const Entry* entry = find(id);
		if (!entry)
			return false;
		size_t at = keyHome(entry->key());
		while (byKey_[at] != id)
			at = next(at);
		// Keys are read from byId_, so the id leaves byKey_ first.
		closeGap(byKey_, at, BADID, [this](uint32_t listed) { return keyHome(find(listed)->key()); });
		closeGap(byId_, size_t(entry - byId_.data()), Entry{}, [this](const Entry& e) { return idHome(e.id); });
		--size_;
		// A store whose devices went gives their room back.
		if (byId_.size() > kFewestSlots && size_ * 8 < byId_.size())
			resize(byId_.size() / 2);
		return true;
	}
	// f(entry) for each entry of key, in no particular order; f must not
	// change the entries.
	template <class F>
	void forEachWithKey(uint64_t key, F&& f) const
	{
		if (byKey_.empty())
			return;
		for (size_t at = keyHome(key); byKey_[at] != BADID; at = next(at))
			if (const Entry* entry = find(byKey_[at]); entry->key() == key)
				f(*entry);
	}
	size_t size() const { return size_; }
	// Empties the tables and gives their room back.
	void clear()
	{
		byId_ = std::vector<Entry>();
		byKey_ = std::vector<uint32_t>();
		size_ = 0;
	}

private:
	static constexpr size_t kFewestSlots = 16;

	// Fibonacci hashing: the product's top bits, as many as the table's size
	// has, so that ids and keys that follow each other spread out.
	size_t home(uint64_t value) const
	{
		return size_t((value * 0x9e3779b97f4a7c15ull) >> (64 - std::countr_zero(byId_.size())));
	}
	size_t idHome(uint32_t id) const { return home(id); }
	size_t keyHome(uint64_t key) const { return home(key); }
	size_t next(size_t at) const { return (at + 1) & (byId_.size() - 1); }

	// Empties a slot and moves each later entry of its run that would no
	// longer be found from its home back into the gap (deletion without
	// tombstones); homeOf reads an entry's home slot.
	static uint32_t idOf(uint32_t id) { return id; }
	static uint32_t idOf(const Entry& entry) { return entry.id; }
	template <class Slot, class Home>
	void closeGap(std::vector<Slot>& table, size_t gap, const Slot& free, Home homeOf)
	{
		const size_t mask = table.size() - 1;
		for (size_t at = next(gap); idOf(table[at]) != BADID; at = next(at))
			if (((at - homeOf(table[at])) & mask) >= ((at - gap) & mask)) {
				table[gap] = table[at];
				gap = at;
			}
		table[gap] = free;
	}

	void resize(size_t slots)
	{
		// New vectors: assigning to the old ones would keep their room.
		std::vector<Entry> listed = std::move(byId_);
		byId_ = std::vector<Entry>(slots);
		byKey_ = std::vector<uint32_t>(slots, BADID);
		size_ = 0;
		for (const Entry& entry : listed)
			if (entry.id != BADID)
				insert(entry);
	}

	std::vector<Entry> byId_;
	std::vector<uint32_t> byKey_;  // ids; BADID: a free slot
	size_t size_ = 0;
};
