// The id index in sorted runs.
#include "common/msgmap/id_index.h"

#include <algorithm>
#include <cstdint>

// Two binary searches: first the run whose last id is not below id, then the slot within it. The
// second always lands on a live entry, because that run's last id qualifies. With runs {10, 20}
// and {30, 40}, 25 gives run 1 slot 0, and 41 gives the end place {2, 0}.
IdIndex::Place IdIndex::lowerBound(uint32_t id) const
{
	auto run = std::lower_bound(runs_.begin(), runs_.end(), id,
		[](const Run& r, uint32_t wanted) { return r.lastId() < wanted; });
	if (run == runs_.end())
		return {runs_.size(), 0};
	auto at = std::lower_bound(run->ids.begin() + run->start, run->ids.end(), id);
	return {size_t(run - runs_.begin()), size_t(at - run->ids.begin())};
}

BaseObject* IdIndex::answer(Place place) const
{
	return place.run < runs_.size() ? runs_[place.run].objects[place.at] : nullptr;
}

// Needs place.run to name an existing run; past the last run it gives the end place.
IdIndex::Place IdIndex::following(Place place) const
{
	if (place.at + 1 < runs_[place.run].ids.size())
		return {place.run, place.at + 1};
	size_t run = place.run + 1;
	return {run, run < runs_.size() ? runs_[run].start : 0};
}

// Checks a remembered place again before use. Insert and erase leave walk_ and found_ alone, so
// either may point past a run or at a dead slot before start.
bool IdIndex::holds(Place place, uint32_t id) const
{
	return place.run < runs_.size() && place.at >= runs_[place.run].start && place.at < runs_[place.run].ids.size() &&
		runs_[place.run].ids[place.at] == id;
}

BaseObject* IdIndex::find(uint32_t id) const
{
	// A walker often asks for the object it was just answered.
	if (holds(walk_, id))
		return answer(walk_);
	// A load asks again for the object it found last, or for the next one up
	// (rows in ascending id naming their neighbours in ascending id).
	if (holds(found_, id))
		return answer(found_);
	if (found_.run < runs_.size()) {
		if (Place next = following(found_); holds(next, id)) {
			found_ = next;
			return answer(found_);
		}
	}
	Place place = lowerBound(id);
	if (place.run == runs_.size() || runs_[place.run].ids[place.at] != id)
		return nullptr;
	found_ = place;
	return answer(place);
}

// Slots shift down by the old start, so a place taken earlier must be adjusted by the caller.
void IdIndex::compact(Run& run)
{
	run.ids.erase(run.ids.begin(), run.ids.begin() + run.start);
	run.objects.erase(run.objects.begin(), run.objects.begin() + run.start);
	run.start = 0;
}

// Returns false and changes nothing when id is already present. Ascending inserts fill each run
// completely instead of leaving split halves.
bool IdIndex::insert(uint32_t id, BaseObject* object)
{
	size_t runIndex;
	size_t at;
	if (runs_.empty() || runs_.back().lastId() < id) {
		// After the highest id: the end of the last run, or a new run.
		if (runs_.empty() || (runs_.back().ids.size() >= kRunSize && runs_.back().start == 0)) {
			runs_.emplace_back();
			runs_.back().ids.reserve(kRunSize);
			runs_.back().objects.reserve(kRunSize);
		} else if (runs_.back().ids.size() >= kRunSize) {
			compact(runs_.back());
		}
		runIndex = runs_.size() - 1;
		at = runs_.back().ids.size();
	} else {
		Place place = lowerBound(id);
		if (runs_[place.run].ids[place.at] == id)
			return false;
		runIndex = place.run;
		at = place.at;
		if (runs_[runIndex].ids.size() >= kRunSize) {
			Run& full = runs_[runIndex];
			if (full.start > 0) {
				// With start 3, slot 5 becomes slot 2 once the dead entries are gone.
				at -= full.start;
				compact(full);
			} else {
				// The upper half becomes a run of its own after this one.
				const size_t half = kRunSize / 2;
				Run upper;
				upper.ids.reserve(kRunSize);
				upper.objects.reserve(kRunSize);
				upper.ids.assign(full.ids.begin() + half, full.ids.end());
				upper.objects.assign(full.objects.begin() + half, full.objects.end());
				full.ids.resize(half);
				full.objects.resize(half);
				runs_.insert(runs_.begin() + runIndex + 1, std::move(upper));
				// A slot equal to half stays in the lower run, as its new last entry. The run is
				// looked up again by index below, since the insertion can invalidate full.
				if (at > half) {
					runIndex++;
					at -= half;
				}
			}
		}
	}
	Run& run = runs_[runIndex];
	run.ids.insert(run.ids.begin() + at, id);
	run.objects.insert(run.objects.begin() + at, object);
	size_++;
	return true;
}

bool IdIndex::erase(uint32_t id)
{
	Place place = lowerBound(id);
	if (place.run == runs_.size() || runs_[place.run].ids[place.at] != id)
		return false;
	Run& run = runs_[place.run];
	// Removing the lowest id only advances start, so emptying a run from the front shifts no
	// entries.
	if (place.at == run.start) {
		run.start++;
	} else {
		run.ids.erase(run.ids.begin() + place.at);
		run.objects.erase(run.objects.begin() + place.at);
	}
	// An empty run has no last id for lowerBound to compare, so none may remain.
	if (run.count() == 0)
		runs_.erase(runs_.begin() + place.run);
	size_--;
	return true;
}

BaseObject* IdIndex::first() const
{
	if (runs_.empty())
		return nullptr;
	walk_ = {0, runs_.front().start};
	return answer(walk_);
}

// The id need not be present any more: a walk whose current object was erased resumes at the next
// higher id. UINT32_MAX is handled apart because adding 1 would wrap to 0 and restart the walk.
BaseObject* IdIndex::after(uint32_t id) const
{
	if (holds(walk_, id))
		walk_ = following(walk_);
	else
		walk_ = id == UINT32_MAX ? Place{runs_.size(), 0} : lowerBound(id + 1);
	return answer(walk_);
}

// Also works for an absent id; one above all others gives the last object. Leaves walk_ untouched,
// so a forward walk keeps its place.
BaseObject* IdIndex::before(uint32_t id) const
{
	Place place = lowerBound(id);
	if (place.run < runs_.size() && place.at > runs_[place.run].start)
		return runs_[place.run].objects[place.at - 1];
	if (place.run == 0 || runs_.empty())
		return nullptr;
	return runs_[place.run - 1].objects.back();
}
