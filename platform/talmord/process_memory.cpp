// The allocator's figures and trim, and the kernel's count of resident pages.
#include "platform/talmord/process_memory.h"

#include <unistd.h>

#include <fstream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace talmord {

size_t heapInUse()
{
#if defined(__GLIBC__)
#if __GLIBC_PREREQ(2, 33)
	struct mallinfo2 info = mallinfo2();
	return info.uordblks + info.hblkhd;
#else
	struct mallinfo info = mallinfo();
	return size_t(unsigned(info.uordblks)) + size_t(unsigned(info.hblkhd));
#endif
#else
	return 0;
#endif
}

size_t residentBytes()
{
	// Pages: the whole size, then the resident part.
	std::ifstream statm("/proc/self/statm");
	size_t sizePages = 0, residentPages = 0;
	if (!(statm >> sizePages >> residentPages))
		return 0;
	return residentPages * size_t(::sysconf(_SC_PAGESIZE));
}

void giveBackFreeHeap()
{
#if defined(__GLIBC__)
	::malloc_trim(0);
#endif
}

}  // namespace talmord
