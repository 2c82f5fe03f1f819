/*
 * Supplies the tick count through a replaceable function pointer, held atomically so that one
 * thread may swap it while others read.
 */
#include "webtoolkit/engine/session_clock.h"

#include <atomic>
#include <chrono>

namespace ovk {

namespace {

uint32_t monotonicTicks()
{
	auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
		std::chrono::steady_clock::now().time_since_epoch());
	// Dividing before narrowing makes the wrap come at 2^32 ticks, about 497 days, not at 2^32 ms.
	return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()) / kMsPerTick);
}

std::atomic<TickSource> source{monotonicTicks};

}  // namespace

uint32_t getTicks() { return source.load()(); }

void setTickSource(TickSource s) { source.store(s ? s : monotonicTicks); }

}  // namespace ovk
