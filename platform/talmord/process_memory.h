// What talmord's process holds in memory, for its counters, and giving the
// allocator's free pages back after a burst of work has ended.
#pragma once

#include <cstddef>

namespace talmord {

// Bytes of heap in use by every thread (zero without glibc). Walks the
// allocator's free chunks: for a question asked, not for a timer.
size_t heapInUse();

// Resident bytes (from /proc/self/statm); zero when it cannot be read.
size_t residentBytes();

// Hands the pages of free heap back to the system (nothing without glibc).
void giveBackFreeHeap();

}  // namespace talmord
