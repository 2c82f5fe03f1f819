// The arena: all memory the stand-in gives a driver comes from one mapping
// below 4 GiB, so that its addresses fit the target's 32-bit bus addresses
// and device models can check every DMA address against live allocations.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/bedrock/sanitizers.h"
#include "platform/kernel/harness.h"
#include "platform/kernel/host/host.h"
#include "platform/kernel/models.h"

#if defined(WARDEX_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define KH_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KH_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KH_POISON(p, n) ((void)(p), (void)(n))
#define KH_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// MAP_NORESERVE below makes this mostly address space; pages take memory when touched.
constexpr size_t arenaBytes = size_t(512) << 20;
#ifdef MAP_32BIT
constexpr int belowFourGiB = MAP_32BIT;  // a 64-bit host must ask for low addresses
#else
constexpr int belowFourGiB = 0;  // a 32-bit target has no others
#endif
// Class c holds chunks of 1 << c bytes, so the largest is 1 << 30, already more than the arena.
constexpr int classes = 31;

struct Block {
	size_t size;   // what the caller asked for
	size_t chunk;  // power of two it occupies
	bool counted;  // the kernel's, not the test's
};

// The bookkeeping sits outside the mapping, so a driver's overrun cannot damage it. Chunks are cut
// from the front of the unused part at used, and freed ones wait in the list of their class; they
// are not split or merged.
struct Arena {
	uint8_t* base = nullptr;
	size_t used = 0;
	std::vector<uintptr_t> freeChunks[classes];
	std::map<uintptr_t, Block> live;
	std::pair<uintptr_t, size_t> poisoned{0, 0};

	Arena()
	{
		void* p = mmap(nullptr, arenaBytes, PROT_READ | PROT_WRITE,
			MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | belowFourGiB, -1, 0);
		if (p == MAP_FAILED || uint64_t(uintptr_t(p)) + arenaBytes > (uint64_t(1) << 32))
			__builtin_trap();
		base = static_cast<uint8_t*>(p);
		KH_POISON(base, arenaBytes);
	}

	static int classOf(size_t chunk) { return 63 - __builtin_clzll(chunk); }

	// Rounds up to a power of two that holds the size plus 16 guard bytes: 100 needs 116 and gets
	// 128, class 7; 17 needs 33 and gets 64.
	void* take(size_t size, size_t align)
	{
		size_t chunk = 32;
		// A guard after every block lets AddressSanitizer catch overruns.
		while (chunk < size + 16 || chunk < align)
			chunk <<= 1;
		int c = classOf(chunk);
		if (c >= classes)
			return nullptr;
		uintptr_t at;
		if (!freeChunks[c].empty()) {
			at = freeChunks[c].back();
			freeChunks[c].pop_back();
		} else {
			// Chunks start on a multiple of their size, up to a page. With used at 96, a 128-byte
			// chunk starts at 128 and the 32 bytes between are not handed out.
			size_t step = chunk < 4096 ? chunk : 4096;
			size_t start = (used + step - 1) & ~(step - 1);
			if (start + chunk > arenaBytes)
				return nullptr;
			at = uintptr_t(base) + start;
			used = start + chunk;
		}
		live[at] = Block{size, chunk, true};
		// Just the requested bytes open up; the rest of the chunk stays poisoned as the guard.
		KH_UNPOISON(reinterpret_cast<void*>(at), size);
		return reinterpret_cast<void*>(at);
	}

	const std::pair<const uintptr_t, Block>* owner(uintptr_t addr) const
	{
		// upper_bound gives the first block starting after addr, so the one before it is the sole
		// candidate. A 100-byte block at 0x1000 owns 0x1063 but not 0x1064.
		auto it = live.upper_bound(addr);
		if (it == live.begin())
			return nullptr;
		--it;
		if (addr >= it->first + it->second.size)
			return nullptr;
		return &*it;
	}
};

Arena& arena()
{
	static Arena a;
	return a;
}

}  // namespace

extern "C" void* kh_host_alloc(unsigned long size, unsigned long align, int zero, int counted)
{
	// Test buffers skip the failure count, so they do not shift which kernel allocation fails.
	if (counted && kh_host_should_fail("alloc"))
		return nullptr;
	// A request for 0 bytes still gets an address of its own.
	void* p = arena().take(size ? size : 1, align ? align : 16);
	if (!p)
		return nullptr;
	arena().live[uintptr_t(p)].counted = counted != 0;
	if (zero)
		std::memset(p, 0, size);
	else
		std::memset(p, 0x6b, size);  // freshly allocated memory is never silently zero
	return p;
}

extern "C" void kh_host_free(const void* p)
{
	auto& a = arena();
	auto it = a.live.find(uintptr_t(p));
	if (it == a.live.end()) {
		kh_host_fault("free of %p, which is not an allocation", p);
		return;
	}
	// The whole chunk is poisoned until take hands it out again, last freed first.
	KH_POISON(const_cast<void*>(p), it->second.chunk);
	a.freeChunks[Arena::classOf(it->second.chunk)].push_back(it->first);
	a.live.erase(it);
}

extern "C" int kh_host_is_mapped(unsigned long addr, unsigned long len)
{
	auto* o = arena().owner(addr);
	// The range must fit in one block; running on into a live neighbour does not count.
	return o && addr + len <= o->first + o->second.size;
}

extern "C" int kh_host_is_poisoned(unsigned long addr, unsigned long len)
{
	auto [start, size] = arena().poisoned;
	// Both ranges exclude their end: with 16 bytes poisoned at 0x1000, an access at 0x1010 passes.
	return size && addr < start + size && start < addr + len;
}

// Keeps the mapping but hands it out again from the start, so no pointer from before the reset may
// be used afterwards.
extern "C" void kh_host_reset_memory(void)
{
	auto& a = arena();
	for (auto& [at, block] : a.live)
		KH_POISON(reinterpret_cast<void*>(at), block.chunk);
	a.live.clear();
	for (auto& list : a.freeChunks)
		list.clear();
	a.used = 0;
	a.poisoned = {0, 0};
}

extern "C" unsigned long kh_live_bytes(void)
{
	unsigned long n = 0;
	for (auto& [at, block] : arena().live)
		n += block.counted ? block.size : 0;
	return n;
}

extern "C" unsigned long kh_live_blocks(void)
{
	unsigned long n = 0;
	for (auto& [at, block] : arena().live)
		n += block.counted ? 1 : 0;
	return n;
}

extern "C" void* kh_user_alloc(unsigned long size) { return kh_host_alloc(size, 16, 1, 0); }

extern "C" void kh_user_free(void* p) { kh_host_free(p); }

// Holds one range: a new call replaces the last, and len 0 clears it.
extern "C" void kh_poison_user(const void* p, unsigned long len) { arena().poisoned = {uintptr_t(p), len}; }

uint8_t* kstub::dmaView(uint32_t busAddress, uint32_t length)
{
	// A zero length still needs an address inside a live block.
	if (!kh_host_is_mapped(busAddress, length ? length : 1))
		return nullptr;
	return reinterpret_cast<uint8_t*>(uintptr_t(busAddress));
}
