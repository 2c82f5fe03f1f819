#include "server/app/heap_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// How far the heap grows at a time while a HeapPrefault lives: large enough
// that the load's allocations between two steps (a few hundred objects) fit
// in what the last step filled, small enough to add little to the peak when
// the load ends part way into a step.
constexpr size_t kGrowthStep = 512 * 1024;
// The allocator's own default for the same setting.
constexpr size_t kDefaultTopPad = 128 * 1024;

#if defined(MADV_POPULATE_WRITE)
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux's value; headers older than the kernel lack it
#endif

char* heapEnd() { return static_cast<char*>(sbrk(0)); }

}  // namespace

HeapPrefault::HeapPrefault()
{
#if defined(__GLIBC__)
	growingInSteps_ = mallopt(M_TOP_PAD, kGrowthStep) == 1;
	filledTo_ = heapEnd();
#endif
}

HeapPrefault::~HeapPrefault() { stopGrowingInSteps(); }

void HeapPrefault::stopGrowingInSteps()
{
#if defined(__GLIBC__)
	if (growingInSteps_)
		mallopt(M_TOP_PAD, kDefaultTopPad);
#endif
	growingInSteps_ = false;
}

void HeapPrefault::step()
{
	if (!growingInSteps_)
		return;
	char* end = heapEnd();
	if (end > filledTo_) {
		// From the page the last step ended in: filling a resident page again
		// costs nothing.
		const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
		char* from = reinterpret_cast<char*>(uintptr_t(filledTo_) & ~(page - 1));
		if (madvise(from, size_t(end - from), kPopulateWrite) == 0)
			filled_ += size_t(end - filledTo_);
		else if (errno == EINVAL)
			stopGrowingInSteps();  // a kernel that cannot; ENOMEM and the like pass
	}
	// A trim may have shrunk the heap meanwhile.
	filledTo_ = end;
}
