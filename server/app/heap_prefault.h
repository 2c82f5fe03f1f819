// HeapPrefault: the heap's new pages taken in one call as a store loads.
// A load grows the heap by most of the server's memory within a fraction of
// a second, and each new page would be taken by a fault of its own as it is
// first written: on a virtualised host, a page fault can cost more than the
// work done on the page. While a HeapPrefault lives, the allocator grows its
// heap in larger steps, and each step() has the kernel make the stretch the
// heap grew by since the last one resident at once. The pages are the ones
// the load goes on to fill, so the peak resident memory stays what it was.
// Where the C library is not glibc, or the kernel cannot fill a range ahead
// (before Linux 5.14), it does nothing and the pages come by faults as before.
#pragma once

#include <cstddef>

class HeapPrefault {
public:
	HeapPrefault();
	~HeapPrefault();
	HeapPrefault(const HeapPrefault&) = delete;
	HeapPrefault& operator=(const HeapPrefault&) = delete;

	// Makes what the heap grew by since the last step resident; cheap when
	// it did not grow.
	void step();
	// Bytes made resident by the steps so far.
	size_t filled() const { return filled_; }

private:
	void stopGrowingInSteps();

	char* filledTo_ = nullptr;  // the heap's end at the last step
	size_t filled_ = 0;
	bool growingInSteps_ = false;
};
