#include "platform/courier/allocator.h"

#include "platform/courier/keys.h"

namespace zt {

Allocator::Allocator(uint32_t first, uint32_t last)
	: first_(first), last_(last == BADID ? BADID - 1 : last), cursor_(first)
{
}

uint32_t Allocator::allocate()
{
	if (first_ > last_ || used_.size() >= uint64_t(last_) - first_ + 1)
		return BADID;
	// Walk the run of taken ids from the cursor on; the set is ordered, so this
	// costs the length of that run, never the size of the range. A free id
	// exists (checked above), so at most one wrap is needed.
	for (int pass = 0; pass < 2; pass++) {
		uint64_t candidate = cursor_ > last_ ? first_ : cursor_;
		for (auto it = used_.lower_bound(uint32_t(candidate)); it != used_.end() && *it == candidate; ++it)
			candidate++;
		if (candidate <= last_) {
			used_.insert(uint32_t(candidate));
			cursor_ = candidate + 1;
			return uint32_t(candidate);
		}
		cursor_ = first_;
	}
	return BADID;
}

bool Allocator::allocate(uint32_t id)
{
	if (id < first_ || id > last_)
		return false;
	return used_.insert(id).second;
}

}  // namespace zt
