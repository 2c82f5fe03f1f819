// KeyedEntries: small records found by their id and by a key each carries,
// as the indexes beside a map keep one for each drawn device (an element
// and the item it draws). Two open-addressed tables of one size
// (platform/kitbag/open_slots.h): the entries by their id's hash, and their
// ids again by their key's hash (the key read from the entry), so that a
// lookup, an add or a removal costs a few probes whatever the size, at the
// entry's size and four bytes a slot where a node-based map and multimap
// cost 64 bytes and more an entry.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/object/values.h"
#include "platform/kitbag/open_slots.h"

// Entry: a plain record with a uint32_t id (BADID in a free slot, which a
// default-made Entry is) and a uint64_t key() const.
template <class Entry>
class KeyedEntries {
public:
	Entry* find(uint32_t id) { return const_cast<Entry*>(std::as_const(*this).find(id)); }
	const Entry* find(uint32_t id) const
	{
		size_t at = byId_.find(idHome(id), [id](const Entry& entry) { return entry.id == id; });
		return at == ById::kNone ? nullptr : &byId_[at];
	}
	// entry's id must not be listed yet. A found entry's key must not change.
	void insert(const Entry& entry)
	{
		if (byId_.fullFor(size_))
			resize(byId_.grown());
		byId_.place(idHome(entry.id), entry);
		byKey_.place(keyHome(entry.key()), entry.id);
		++size_;
	}
	// false when id is not listed.
	bool erase(uint32_t id)
	{
		const Entry* entry = find(id);
		if (!entry)
			return false;
		// Keys are read from byId_, so the id leaves byKey_ first.
		byKey_.vacate(byKey_.find(keyHome(entry->key()), [id](uint32_t listed) { return listed == id; }),
			[this](uint32_t listed) { return keyHome(find(listed)->key()); });
		byId_.vacate(size_t(entry - &byId_[0]), [this](const Entry& moved) { return idHome(moved.id); });
		--size_;
		if (byId_.sparse(size_))
			resize(byId_.count() / 2);
		return true;
	}
	// f(entry) for each entry of key, in no particular order; f must not
	// change the entries.
	template <class F>
	void forEachWithKey(uint64_t key, F&& f) const
	{
		byKey_.forEachInRun(keyHome(key), [this, key, &f](uint32_t listed) {
			if (const Entry* entry = find(listed); entry->key() == key)
				f(*entry);
		});
	}
	size_t size() const { return size_; }
	// Empties the tables and gives their room back.
	void clear()
	{
		byId_.renew(0);
		byKey_.renew(0);
		size_ = 0;
	}

private:
	struct VacantEntry {
		static bool is(const Entry& entry) { return entry.id == BADID; }
		static Entry slot() { return Entry{}; }
	};
	struct VacantId {
		static bool is(uint32_t id) { return id == BADID; }
		static uint32_t slot() { return BADID; }
	};
	static constexpr size_t kFewestSlots = 16;
	using ById = OpenSlots<Entry, VacantEntry, kFewestSlots>;
	using ByKey = OpenSlots<uint32_t, VacantId, kFewestSlots>;

	// Fibonacci hashing: the product's top bits, as many as the tables' size
	// has, so that ids and keys that follow each other spread out.
	size_t home(uint64_t value) const
	{
		return size_t((value * 0x9e3779b97f4a7c15ull) >> (64 - std::countr_zero(byId_.count())));
	}
	size_t idHome(uint32_t id) const { return home(id); }
	size_t keyHome(uint64_t key) const { return home(key); }

	void resize(size_t slots)
	{
		std::vector<Entry> listed = byId_.renew(slots);
		byKey_.renew(slots);
		size_ = 0;
		for (const Entry& entry : listed)
			if (entry.id != BADID)
				insert(entry);
	}

	ById byId_;
	ByKey byKey_;  // ids
	size_t size_ = 0;
};
