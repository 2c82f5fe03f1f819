// PointerIndex: a set of objects that carry their own key, found by that
// key. Every drawn device has an evaluation context and a compiled label,
// each entered in an index of the language: a tree node of 64 bytes each
// was a good part of what a device cost. Here an entry is one pointer in an
// open-addressed table (platform/kitbag/open_slots.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kitbag/open_slots.h"

// Traits give the key of an item and its hash:
//   using Key = ...;  static Key key(const T&);  static size_t hash(const Key&);
template <class T, class Traits>
class PointerIndex {
public:
	using Key = typename Traits::Key;

	T* find(const Key& key) const
	{
		size_t at = slots_.find(home(key), [&key](const T* item) { return Traits::key(*item) == key; });
		return at == Slots::kNone ? nullptr : slots_[at];
	}

	// item's key must not be in the index yet.
	void insert(T* item)
	{
		if (slots_.fullFor(size_))
			resize(slots_.grown());
		slots_.place(home(Traits::key(*item)), item);
		++size_;
	}

	// Removes item itself (not another item of the same key); false when it
	// is not in the index.
	bool erase(const T* item)
	{
		size_t at = slots_.find(home(Traits::key(*item)), [item](const T* listed) { return listed == item; });
		if (at == Slots::kNone)
			return false;
		slots_.vacate(at, [this](const T* moved) { return home(Traits::key(*moved)); });
		--size_;
		if (slots_.sparse(size_))
			resize(slots_.count() / 2);
		return true;
	}

	size_t size() const { return size_; }
	size_t capacity() const { return slots_.count(); }

	// Calls f with each item, in no particular order; f must not change the
	// index.
	template <class F>
	void forEach(F&& f) const
	{
		slots_.forEachTaken([&f](T* item) { f(item); });
	}

private:
	struct Vacant {
		static bool is(const T* item) { return !item; }
		static T* slot() { return nullptr; }
	};
	using Slots = OpenSlots<T*, Vacant, 8>;

	size_t home(const Key& key) const { return Traits::hash(key) & slots_.mask(); }

	void resize(size_t count)
	{
		for (T* item : slots_.renew(count))
			if (item)
				slots_.place(home(Traits::key(*item)), item);
	}

	Slots slots_;
	size_t size_ = 0;
};

// The hash of a pair of addresses, spread over every bit (the low bits of
// an address are mostly zero).
inline size_t hashAddressPair(const void* a, const void* b)
{
	uint64_t h = reinterpret_cast<uintptr_t>(a) * 0x9e3779b97f4a7c15u;
	h ^= reinterpret_cast<uintptr_t>(b) + 0x7f4a7c159e3779b9u + (h << 6) + (h >> 2);
	h ^= h >> 31;
	h *= 0xbf58476d1ce4e5b9u;
	h ^= h >> 29;
	return size_t(h);
}
