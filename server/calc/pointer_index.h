// PointerIndex: a set of objects that carry their own key, found by that
// key. Every drawn device has an evaluation context and a compiled label,
// each entered in an index of the language: a tree node of 64 bytes each
// was a good part of what a device cost. Here an entry is one pointer in an
// open-addressing table (linear probing, no tombstones), at most three
// quarters full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Traits give the key of an item and its hash:
//   using Key = ...;  static Key key(const T&);  static size_t hash(const Key&);
template <class T, class Traits>
class PointerIndex {
public:
	using Key = typename Traits::Key;

	T* find(const Key& key) const
	{
		if (slots_.empty())
			return nullptr;
		for (size_t i = home(key);; i = next(i)) {
			T* item = slots_[i];
			if (!item)
				return nullptr;
			if (Traits::key(*item) == key)
				return item;
		}
	}

	// item's key must not be in the index yet.
	void insert(T* item)
	{
		if ((size_ + 1) * 4 > slots_.size() * 3)
			resize(slots_.empty() ? kSmallest : slots_.size() * 2);
		place(item);
		++size_;
	}

	// Removes item itself (not another item of the same key); false when it
	// is not in the index.
	bool erase(const T* item)
	{
		if (slots_.empty())
			return false;
		size_t i = home(Traits::key(*item));
		while (slots_[i] != item) {
			if (!slots_[i])
				return false;
			i = next(i);
		}
		// Moves back each later item of the run that may sit at i, so that
		// no look-up stops at the emptied slot before reaching it.
		for (size_t j = next(i);; j = next(j)) {
			T* moved = slots_[j];
			if (!moved)
				break;
			if (((j - home(Traits::key(*moved))) & mask()) >= ((j - i) & mask())) {
				slots_[i] = moved;
				i = j;
			}
		}
		slots_[i] = nullptr;
		--size_;
		// A store whose devices went gives their room back.
		if (slots_.size() > kSmallest && size_ * 8 < slots_.size())
			resize(slots_.size() / 2);
		return true;
	}

	size_t size() const { return size_; }
	size_t capacity() const { return slots_.size(); }

	// Calls f with each item, in no particular order; f must not change the
	// index.
	template <class F>
	void forEach(F&& f) const
	{
		for (T* item : slots_)
			if (item)
				f(item);
	}

private:
	static constexpr size_t kSmallest = 8;

	size_t mask() const { return slots_.size() - 1; }
	size_t home(const Key& key) const { return Traits::hash(key) & mask(); }
	size_t next(size_t i) const { return (i + 1) & mask(); }

	void place(T* item)
	{
		size_t i = home(Traits::key(*item));
		while (slots_[i])
			i = next(i);
		slots_[i] = item;
	}

	void resize(size_t slots)
	{
		std::vector<T*> old(slots, nullptr);
		old.swap(slots_);
		for (T* item : old)
			if (item)
				place(item);
	}

	std::vector<T*> slots_;  // a power of two of them, or none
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
