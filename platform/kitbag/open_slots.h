// OpenSlots: the core of an open-addressed hash table, for indexes that keep
// many small entries (the server's keep a few for every drawn device): one
// array of slots, a power of two of them, probed linearly from an entry's
// home slot; at most three quarters full, and halved once an eighth full. A
// removal closes its gap by moving later entries of its run back, so no
// tombstone is left to lengthen the probes. What a slot holds, how an entry
// is hashed to its home, and how many entries there are is the user's: a
// slot costs its own size and nothing more. Vacant says which slot value is
// free: static bool is(const Slot&) and static Slot slot().
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class Slot, class Vacant, size_t kFewestSlots>
class OpenSlots {
public:
	static constexpr size_t kNone = SIZE_MAX;

	// A power of two, or 0.
	size_t count() const { return slots_.size(); }
	size_t mask() const { return slots_.size() - 1; }
	size_t next(size_t at) const { return (at + 1) & mask(); }
	Slot& operator[](size_t at) { return slots_[at]; }
	const Slot& operator[](size_t at) const { return slots_[at]; }

	// The first slot of the run from home for which matches(slot) holds;
	// kNone when the run ends before (or there are no slots).
	template <class Matches>
	size_t find(size_t home, Matches matches) const
	{
		if (slots_.empty())
			return kNone;
		for (size_t at = home; !Vacant::is(slots_[at]); at = next(at))
			if (matches(slots_[at]))
				return at;
		return kNone;
	}
	// f(slot) for each slot of the run from home, in order.
	template <class F>
	void forEachInRun(size_t home, F&& f) const
	{
		if (!slots_.empty())
			for (size_t at = home; !Vacant::is(slots_[at]); at = next(at))
				f(slots_[at]);
	}
	// Puts slot in the first vacant slot from home; one must be vacant.
	void place(size_t home, const Slot& slot)
	{
		size_t at = home;
		while (!Vacant::is(slots_[at]))
			at = next(at);
		slots_[at] = slot;
	}
	// Vacates the slot at gap, and moves back into it each later slot of its
	// run that a look-up from its home (homeOf(slot)) would no longer reach.
	template <class HomeOf>
	void vacate(size_t gap, HomeOf homeOf)
	{
		for (size_t at = next(gap); !Vacant::is(slots_[at]); at = next(at))
			if (((at - homeOf(slots_[at])) & mask()) >= ((at - gap) & mask())) {
				slots_[gap] = slots_[at];
				gap = at;
			}
		slots_[gap] = Vacant::slot();
	}

	// Whether one more entry would fill the slots past three quarters
	// (always, with none).
	bool fullFor(size_t entries) const { return (entries + 1) * 4 > slots_.size() * 3; }
	// The slot count to grow to: twice as many, at least kFewestSlots.
	size_t grown() const { return std::max(kFewestSlots, slots_.size() * 2); }
	// Whether entries fill no more than an eighth of the slots, so that half
	// of them would do (never fewer than kFewestSlots): a store whose devices
	// went gives their room back.
	bool sparse(size_t entries) const { return slots_.size() > kFewestSlots && entries * 8 < slots_.size(); }
	// count vacant slots (a power of two, or 0) in new room; the old slots
	// are handed back to be placed again, and their room goes with them
	// (slots assigned over would keep it).
	std::vector<Slot> renew(size_t count) { return std::exchange(slots_, std::vector<Slot>(count, Vacant::slot())); }

	// f(slot) for each slot that is not vacant, in no particular order.
	template <class F>
	void forEachTaken(F&& f) const
	{
		for (const Slot& slot : slots_)
			if (!Vacant::is(slot))
				f(slot);
	}

private:
	std::vector<Slot> slots_;
};
