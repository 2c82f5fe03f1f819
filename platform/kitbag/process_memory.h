// What a process holds in memory, as its counters report it (wardex's and
// talmord's alike), and giving the allocator's free pages back after a burst.
#pragma once

#include <cstddef>

namespace zt {

// The heap in use and the free heap the allocator holds, bytes; zero
// without glibc. Trimming leaves free chunks counted as free (only their
// pages go back), so free heap held says little by itself. Walks the
// allocator's free chunks: for a client's question, not for a timer.
struct HeapFigures {
	size_t inUse = 0;
	size_t freeHeld = 0;
};
HeapFigures heapFigures();

// The process's resident memory, bytes (from /proc/self/statm); zero when
// it cannot be read.
size_t residentBytes();

// Hands the pages of free heap back to the system (nothing without glibc).
void giveBackFreeHeap();

// What a program's accounts let go of (a record dropped, entries replaced, a
// batch ended), bytes, summed from any thread for the program's own trim
// check: a large drop of what is held leaves its pages with the allocator,
// and the resident size alone does not show it.
void noteHeapReleased(size_t bytes);
// The bytes noted since the last call (zero after it).
size_t takeHeapReleased();

}  // namespace zt
