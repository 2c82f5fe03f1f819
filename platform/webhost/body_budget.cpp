/*
 * Counts the bytes held in total and per address under one mutex. take raises both counts or
 * neither, and giveBack lowers them by what was charged. A large enough fall from the high mark
 * also trims the heap.
 */
#include "platform/webhost/body_budget.h"

#include <algorithm>

#include "platform/kitbag/process_memory.h"

bool BodyBudget::take(const std::string& address, size_t bytes)
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto found = perAddress_.find(address);
	size_t own = found == perAddress_.end() ? 0 : found->second;
	// Both limits are tested before any count changes, so a refusal leaves nothing to undo.
	if ((limits_.total && held_ + bytes > limits_.total) || (limits_.perAddress && own + bytes > limits_.perAddress))
		return false;
	held_ += bytes;
	highSinceTrim_ = std::max(highSinceTrim_, held_);
	if (bytes > 0)
		perAddress_[address] = own + bytes;
	return true;
}

void BodyBudget::giveBack(const std::string& address, size_t bytes)
{
	if (bytes == 0)
		return;
	bool trim = false;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		held_ -= bytes;
		if (auto found = perAddress_.find(address); found != perAddress_.end() && (found->second -= bytes) == 0)
			perAddress_.erase(found);
		// Large bodies that came and went leave their pages with the
		// allocator, which keeps them for good unless asked.
		if (highSinceTrim_ - held_ >= kTrimAfterFall) {
			highSinceTrim_ = held_;
			trim = true;
		}
	}
	// Trimming happens after the lock is released, so other threads' charges need not wait for it.
	if (trim)
		zt::giveBackFreeHeap();
}

size_t BodyBudget::held() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return held_;
}
