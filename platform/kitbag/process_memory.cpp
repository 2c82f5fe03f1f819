// The allocator's figures and trim, and the kernel's count of resident pages.
#include "platform/kitbag/process_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zt {

HeapFigures heapFigures()
{
	HeapFigures figures;
#if defined(__GLIBC__)
#if __GLIBC_PREREQ(2, 33)
	struct mallinfo2 info = mallinfo2();
	figures.inUse = info.uordblks + info.hblkhd;
	figures.freeHeld = info.fordblks;
#else
	// The older figures are ints that wrap past 2 GiB: read as unsigned.
	struct mallinfo info = mallinfo();
	figures.inUse = size_t(unsigned(info.uordblks)) + size_t(unsigned(info.hblkhd));
	figures.freeHeld = size_t(unsigned(info.fordblks));
#endif
#endif
	return figures;
}

size_t residentBytes()
{
	int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	char text[128];
	ssize_t got = ::read(fd, text, sizeof text - 1);
	::close(fd);
	if (got <= 0)
		return 0;
	text[got] = 0;
	// Pages: the whole size, then the resident part.
	unsigned long long sizePages = 0, residentPages = 0;
	if (std::sscanf(text, "%llu %llu", &sizePages, &residentPages) != 2)
		return 0;
	return size_t(residentPages) * size_t(::sysconf(_SC_PAGESIZE));
}

namespace {

std::atomic<size_t> gHeapReleased{0};

}  // namespace

void noteHeapReleased(size_t bytes) { gHeapReleased.fetch_add(bytes, std::memory_order_relaxed); }

size_t takeHeapReleased() { return gHeapReleased.exchange(0, std::memory_order_relaxed); }

void giveBackFreeHeap()
{
#if defined(__GLIBC__)
	::malloc_trim(0);
#endif
}

}  // namespace zt
