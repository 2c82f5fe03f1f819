// HeapReturn: how the server gives memory back to the system. A burst (a
// client adding thousands of objects at once, a first probe round, an
// enable) makes the C library take pages that it then keeps for good, though
// the server's steady state needs a small part of them. At start the
// allocator is told to keep few arenas and to hand back free memory at the top
// of the heap early; while the server runs, a slow check trims what a burst
// left free once that is worth it. The check reads only the process's
// resident size, which the kernel keeps counted: asking the allocator for its
// free heap walks every free chunk, which on a large store cost a good share
// of a core every few seconds. A burst shows as resident memory grown well
// above the least seen since the last trim; only then is the heap walked,
// by the trim itself. Once a minute (a slow turn) a smaller growth is
// trimmed too, and after any trim for growth the next slow turn trims again:
// a burst still going on when it was trimmed (the waiting reads of every
// silent device's label round) frees most of its blocks afterwards without
// the resident memory falling, and blocks it made to last keep the heap's
// top from shrinking, so that only a trim gives those pages back. A large
// drop of what the server's accounts hold (the undo history, batches, Log
// Entries, a map's objects) leaves the resident size where it was, so the
// accounts note what they let go of, and a few MiB of it trims at the next
// check.
#pragma once

#include <cstddef>

#include "platform/courier/runner.h"
#include "platform/kitbag/process_memory.h"

// The allocator's settings for a long-running process with a few threads on
// a small device; once, before the threads start. Without glibc nothing.
void tuneAllocatorForServer();

// The process's figures, as talmord reports its own.
using zt::heapFigures;
using zt::HeapFigures;
using zt::residentBytes;

// Whether the resident memory grew enough above the least seen since the
// last trim (floor) to be worth a trim: a few MiB, and a good part of the
// floor, so that a steady server is not walked again and again for little
// and a growing store costs a walk only at each quarter it grew by.
bool worthTrimming(size_t resident, size_t floor);

// Checks every few seconds on the runner and trims after a burst.
class HeapReturn {
public:
	// Checks from one slow turn to the next: a minute of them.
	static constexpr unsigned kChecksPerSlowTurn = 12;

	explicit HeapReturn(zt::ThinRunner* runner = nullptr);
	// Takes the resident memory now as the floor, and checks from then on.
	void start();
	void stop() { timer_.stop(); }
	// Trims now when the accounts let go of a few MiB since the last trim or
	// worthTrimming, or at a slow turn when the resident
	// memory grew a few MiB or a trim for growth came since the last slow
	// turn; true when it trimmed.
	bool check();

private:
	zt::Timer timer_;
	size_t floor_ = 0;  // the least resident bytes since the last trim (or the start)
	unsigned checks_ = 0;
	bool settling_ = false;  // the next slow turn trims what a burst freed since
	size_t released_ = 0;    // what the accounts let go of since the last trim
};
