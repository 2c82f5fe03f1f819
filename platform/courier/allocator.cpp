#include "platform/courier/allocator.h"

#include <bit>

#include "platform/courier/keys.h"

namespace zt {

namespace {

constexpr uint32_t kWordBits = 64;

uint64_t bitOf(uint32_t id) { return uint64_t(1) << (id % kWordBits); }

}  // namespace

Allocator::Allocator(uint32_t first, uint32_t last)
	: first_(first), last_(last == BADID ? BADID - 1 : last), cursor_(first)
{
}

std::map<uint32_t, uint64_t>::iterator Allocator::wordOf(uint32_t id) const
{
	if (recent_ == words_.end() || recent_->first != id / kWordBits)
		recent_ = const_cast<std::map<uint32_t, uint64_t>&>(words_).find(id / kWordBits);
	return recent_;
}

bool Allocator::isAllocated(uint32_t id) const
{
	auto it = wordOf(id);
	return it != words_.end() && (it->second & bitOf(id)) != 0;
}

void Allocator::free(uint32_t id)
{
	auto it = wordOf(id);
	if (it == words_.end() || !(it->second & bitOf(id)))
		return;
	it->second &= ~bitOf(id);
	if (it->second == 0) {
		recent_ = words_.end();
		words_.erase(it);
	}
	count_--;
}

uint32_t Allocator::allocate()
{
	if (first_ > last_ || count_ >= uint64_t(last_) - first_ + 1)
		return BADID;
	// Walk the run of taken ids from the cursor on, a word at a time; it costs
	// the length of that run, never the size of the range. A free id exists
	// (checked above), so at most one wrap is needed.
	for (int pass = 0; pass < 2; pass++) {
		uint64_t candidate = cursor_ > last_ ? first_ : cursor_;
		while (candidate <= last_) {
			auto it = wordOf(uint32_t(candidate));
			if (it == words_.end())
				break;
			// The taken ids of this word from the candidate on, as a run of ones.
			uint64_t taken = it->second >> (candidate % kWordBits);
			unsigned run = unsigned(std::countr_one(taken));
			if (run < kWordBits - candidate % kWordBits) {
				candidate += run;
				break;
			}
			candidate += kWordBits - candidate % kWordBits;
		}
		if (candidate <= last_) {
			allocate(uint32_t(candidate));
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
	auto it = wordOf(id);
	if (it == words_.end())
		recent_ = it = words_.emplace(id / kWordBits, 0).first;
	if (it->second & bitOf(id))
		return false;
	it->second |= bitOf(id);
	count_++;
	return true;
}

}  // namespace zt
