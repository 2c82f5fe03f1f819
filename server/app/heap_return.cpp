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

HeapFigures heapFigures()
{
	HeapFigures figures;
#if defined(__GLIBC__)
#if __GLIBC_PREREQ(2, 33)
	struct mallinfo2 info = mallinfo2();
#else
	struct mallinfo info = mallinfo();
#endif
	figures.inUse = size_t(info.uordblks) + size_t(info.hblkhd);
	figures.freeHeld = size_t(info.fordblks);
#endif
	return figures;
}

bool worthTrimming(const HeapFigures& now, size_t floor)
{
	size_t grown = now.freeHeld > floor ? now.freeHeld - floor : 0;
	return grown >= kLeastWorthTrimming && grown >= now.inUse / 4;
}

HeapReturn::HeapReturn(zt::ThinRunner* runner) : timer_([this] { check(); }, runner) {}

void HeapReturn::start() { timer_.start(kCheckPeriod); }

bool HeapReturn::check()
{
	timer_.start(kCheckPeriod);
	HeapFigures now = heapFigures();
	if (!worthTrimming(now, floor_)) {
		floor_ = std::min(floor_, now.freeHeld);
		return false;
	}
#if defined(__GLIBC__)
	malloc_trim(0);
#endif
	floor_ = heapFigures().freeHeld;
	return true;
}
