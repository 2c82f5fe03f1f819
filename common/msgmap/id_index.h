// IdIndex: the objects of one map by id, ascending (unsigned). The entries
// lie in sorted runs of at most kRunSize, each two plain arrays (ids and
// objects), so an object costs about 12 bytes here instead of a tree node
// of its own; a store's objects arrive in ascending id and fill the runs
// from the end. It holds no references: the map that owns it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BaseObject;

class IdIndex {
public:
	// Entries per run; a run that would grow beyond it is split.
	static constexpr size_t kRunSize = 512;

	// The object with exactly that id; none when absent. Asking for the id
	// found last, or for the one after it in the index (a load that looks up
	// each row's neighbour in ascending id), costs no search.
	BaseObject* find(uint32_t id) const;
	// Adds object under id; false (nothing added) when id is present.
	bool insert(uint32_t id, BaseObject* object);
	// Removes the entry of id; false when absent.
	bool erase(uint32_t id);

	// The object with the lowest id; none when empty.
	BaseObject* first() const;
	// The object with the highest id; none when empty.
	BaseObject* last() const { return runs_.empty() ? nullptr : runs_.back().objects.back(); }
	// The object with the lowest id above id; none after the last. A walk
	// that asks after the id it was last answered costs no search.
	BaseObject* after(uint32_t id) const;
	// The object with the highest id below id; none before the first.
	BaseObject* before(uint32_t id) const;

	size_t size() const { return size_; }
	bool empty() const { return size_ == 0; }

	// Calls fn(id, object) for every entry in ascending id; fn must not change the index.
	template <class Fn>
	void forEach(Fn&& fn) const
	{
		for (const Run& run : runs_)
			for (size_t i = run.start; i < run.ids.size(); i++)
				fn(run.ids[i], run.objects[i]);
	}

private:
	// Entries [start, size) of two parallel arrays; a removal at the front
	// only moves start, so emptying from the lowest id moves nothing.
	struct Run {
		size_t start = 0;
		std::vector<uint32_t> ids;
		std::vector<BaseObject*> objects;
		size_t count() const { return ids.size() - start; }
		uint32_t lastId() const { return ids.back(); }
	};
	struct Place {
		size_t run;
		size_t at;  // index into the run's arrays
	};
	// The first entry whose id is >= id (run == runs_.size() when none).
	Place lowerBound(uint32_t id) const;
	BaseObject* answer(Place place) const;
	// Whether place is a live entry and holds id.
	bool holds(Place place, uint32_t id) const;
	// The place of the next entry after place.
	Place following(Place place) const;
	void compact(Run& run);

	std::vector<Run> runs_;
	size_t size_ = 0;
	mutable Place walk_{0, 0};   // the entry after() answered last; checked before use
	mutable Place found_{0, 0};  // the entry find() answered last; checked before use
};
