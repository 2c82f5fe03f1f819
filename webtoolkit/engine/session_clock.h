// The tick counter that session ages are measured in: 10 ms ticks that wrap
// at 2^32, as the router's runtime counts them. Tests replace the source to
// put sessions just before a wrap or just below their time limit.
#pragma once

#include <cstdint>

namespace ovk {

constexpr uint32_t kMsPerTick = 10;

uint32_t getTicks();
// Null restores the monotonic clock.
using TickSource = uint32_t (*)();
void setTickSource(TickSource source);

}  // namespace ovk
