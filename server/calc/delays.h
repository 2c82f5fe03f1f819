// Times derived from numbers users give (cache seconds of a call, probe and
// refresh intervals), formed in 64 bits: seconds × 1000 of a 32-bit number
// of seconds, or a random part of such a time, never wraps to a short delay.
#pragma once

#include <cstdint>
#include <vector>

#include "server/calc/calc_value.h"

// How long a call's answer is kept when the call gives no cache time.
constexpr uint32_t kAnswerSeconds = 5;

// Milliseconds of a whole number of seconds.
inline uint64_t secondsToMs(uint32_t seconds) { return static_cast<uint64_t>(seconds) * 1000; }

// The cache time of a call in seconds: the whole number of parameter index
// (0-based) when the call has it, else fallback.
inline uint32_t cacheSeconds(const std::vector<CalcValue>& params, size_t index, uint32_t fallback)
{
	return params.size() > index ? wholeNumber(params[index].toNumber()) : fallback;
}

// A random part of an interval: interval × 1000 × (random & 255) / 256 ms.
inline uint64_t randomStartDelayMs(uint32_t intervalSeconds, uint32_t random)
{
	return (secondsToMs(intervalSeconds) * (random & 255)) >> 8;
}
