#include "server/app/heap_return.h"

#include <algorithm>
#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr std::chrono::seconds kCheckPeriod{5};
constexpr size_t kMiB = size_t(1) << 20;
// Below this much free, a trim gains too little to walk the heap for.
constexpr size_t kLeastWorthTrimming = 4 * kMiB;

// Gives the heap's free pages back; the resident bytes after.
size_t trimNow()
{
	zt::giveBackFreeHeap();
	return residentBytes();
}

}  // namespace

void tuneAllocatorForServer()
{
#if defined(__GLIBC__)
	// One arena per thread (eight per core by default) keeps the free memory
	// of each thread apart; the server's threads do little allocating besides
	// the main one, so two arenas hold them all.
	mallopt(M_ARENA_MAX, 2);
	// Fixed thresholds: the default ones grow with every large block freed,
	// until up to 64 MiB of free heap top is kept and 32 MiB blocks come from
	// the heap instead of mappings of their own.
	mallopt(M_MMAP_THRESHOLD, 256 * 1024);
	mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
}

bool worthTrimming(size_t resident, size_t floor)
{
	size_t grown = resident > floor ? resident - floor : 0;
	return grown >= kLeastWorthTrimming && grown >= floor / 4;
}

HeapReturn::HeapReturn(zt::ThinRunner* runner) : timer_([this] { check(); }, runner) {}

void HeapReturn::start()
{
	floor_ = residentBytes();
	timer_.start(kCheckPeriod);
}

bool HeapReturn::check()
{
	timer_.start(kCheckPeriod);
	const size_t now = residentBytes();
	const bool slowTurn = ++checks_ % kChecksPerSlowTurn == 0;
	released_ += zt::takeHeapReleased();
	if (released_ >= kLeastWorthTrimming) {
		// What the accounts held fell by much: its pages are free now, and
		// the resident size would not show it.
		floor_ = trimNow();
		released_ = 0;
		settling_ = true;
		return true;
	}
	if (worthTrimming(now, floor_) || (slowTurn && now >= floor_ + kLeastWorthTrimming)) {
		// Grown: the burst may still be on, and what it frees after this
		// trim goes back at the next slow turn.
		floor_ = trimNow();
		settling_ = true;
		return true;
	}
	if (slowTurn && settling_) {
		// The resident memory does not fall when the burst frees its
		// blocks, so only a trim tells; another follows while they give
		// back much.
		floor_ = trimNow();
		settling_ = now >= floor_ + kLeastWorthTrimming;
		return true;
	}
	floor_ = std::min(floor_, now);
	return false;
}
