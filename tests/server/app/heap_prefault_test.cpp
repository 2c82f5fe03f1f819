// Filling the heap's new pages ahead: while a HeapPrefault lives, what the
// heap grew by is resident after a step, though the program has written only
// a few bytes of it; the allocator's growth step goes back afterwards.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/bedrock/sanitizers.h"
#include "server/app/heap_prefault.h"

namespace {

// Under the sanitizers their own allocator stands in for the C library's,
// whose heap this test watches grow: there it has nothing to show.
#if !defined(WARDEX_ADDRESS_SANITIZER) && !defined(WARDEX_THREAD_SANITIZER)

constexpr size_t kBlock = 64 * 1024;  // below the allocator's threshold for mappings of their own

char* heapEnd() { return static_cast<char*>(sbrk(0)); }

// Pages of [from, to) that are resident.
size_t residentPages(char* from, char* to)
{
	const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
	char* first = reinterpret_cast<char*>(uintptr_t(from) & ~(page - 1));
	std::vector<unsigned char> resident((size_t(to - first) + page - 1) / page);
	if (mincore(first, size_t(to - first), resident.data()) != 0)
		return 0;
	size_t count = 0;
	for (unsigned char r : resident)
		count += r & 1;
	return count;
}

// Blocks taken until the heap grew by at least bytes; only the allocator's
// own words in each are written.
std::vector<char*> growHeapBy(size_t bytes)
{
	char* start = heapEnd();
	std::vector<char*> blocks;
	blocks.reserve(bytes / kBlock * 2);
	while (size_t(heapEnd() - start) < bytes)
		blocks.push_back(static_cast<char*>(malloc(kBlock)));
	return blocks;
}

// Whether this kernel can make a range resident ahead (Linux 5.14 on).
bool kernelFillsAhead()
{
	const size_t page = size_t(sysconf(_SC_PAGESIZE));
	void* range = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	bool fills = madvise(range, page, 23 /* MADV_POPULATE_WRITE */) == 0;
	munmap(range, page);
	return fills;
}

TEST(HeapPrefaultTest, AStepMakesWhatTheHeapGrewByResident)
{
	if (!kernelFillsAhead())
		GTEST_SKIP() << "this kernel cannot make a range resident ahead";
	const size_t page = size_t(sysconf(_SC_PAGESIZE));
	HeapPrefault prefault;
	prefault.step();
	char* start = heapEnd();
	std::vector<char*> blocks = growHeapBy(8 << 20);
	char* end = heapEnd();
	const size_t pages = size_t(end - start) / page;
	// One page of each 64 KiB block was written: most are not resident yet,
	// unless the kernel backs the heap with huge pages.
	if (residentPages(start, end) > pages / 2) {
		for (char* block : blocks)
			free(block);
		GTEST_SKIP() << "the heap's pages came resident without a step";
	}
	prefault.step();
	EXPECT_GE(prefault.filled(), size_t(end - start));
	EXPECT_EQ(residentPages(start, end), pages);
	for (char* block : blocks)
		free(block);
}

TEST(HeapPrefaultTest, TheHeapGrowsInLargerStepsOnlyWhileItLives)
{
	// How much the heap grows by when a block no longer fits at its top: the
	// block and the allocator's growth step.
	auto growthStep = [] {
		std::vector<char*> blocks = growHeapBy(1);  // the heap's free top used up
		char* before = heapEnd();
		while (heapEnd() == before)
			blocks.push_back(static_cast<char*>(malloc(kBlock)));
		size_t grown = size_t(heapEnd() - before);
		for (char* block : blocks)
			free(block);
		return grown;
	};
	size_t whileAlive;
	{
		HeapPrefault prefault;
		whileAlive = growthStep();
	}
	EXPECT_GE(whileAlive, size_t(512 * 1024));
	EXPECT_LT(growthStep(), size_t(512 * 1024)) << "the allocator's own step was not put back";
}

#endif

}  // namespace
