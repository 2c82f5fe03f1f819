/*
 * Replaces the global operator new and delete so that one atomic total rises by malloc_usable_size
 * on allocation and falls by it on release.
 */
#include "bench/heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> liveBytes{0};

void* counted(size_t size)
{
	// A zero-byte request becomes one byte, so a null result can only mean failure.
	void* p = std::malloc(size ? size : 1);
	if (!p)
		throw std::bad_alloc();
	liveBytes += static_cast<long long>(malloc_usable_size(p));
	return p;
}

void uncounted(void* p)
{
	if (!p)
		return;
	// The size must be read before free, while the block is still valid.
	liveBytes -= static_cast<long long>(malloc_usable_size(p));
	std::free(p);
}

}  // namespace

long long heapLiveBytes() { return liveBytes.load(); }

void* operator new(size_t size) { return counted(size); }
void* operator new[](size_t size) { return counted(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
	try {
		return counted(size);
	} catch (const std::bad_alloc&) {
		return nullptr;
	}
}
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }
