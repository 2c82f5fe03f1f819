// What a discovery run tells its watchers while it goes: how long the whole
// run should take, how far along it is, and the one-line status text. Pure
// arithmetic on the run's range and clock, so it is tested on its own.
#pragma once

#include <cstdint>
#include <string>

// Effective scan modes of a run.
constexpr uint32_t kScanByPing = 0;
constexpr uint32_t kScanEachService = 1;

// Seconds a run over [first, last] (host order, both included) should take:
// a minute of slack over 1 s per address when every service is probed, or
// 200 ms per address plus 100 ms per four addresses when sweeping with
// echoes. Counted in 64 bits: the full address space must not wrap to zero.
uint64_t estimatedRunSeconds(uint32_t first, uint32_t last, uint32_t effectiveMode);

// Per cent done of a run estimated at totalSeconds that started at
// startSeconds (0: not started yet, nothing done); 100 for an empty estimate.
uint32_t runProgress(uint64_t totalSeconds, uint32_t startSeconds, uint32_t nowSeconds);

// "scanning <next address>" while the sweep still has passes to go (three
// when sweeping with echoes, one when probing services), "finishing <range>"
// afterwards, "" when idle. Addresses in host order.
struct RunPosition {
	bool scanning = false;
	uint32_t pass = 0;
	uint32_t nextAddress = 0;
	uint32_t first = 0;
	uint32_t last = 0;
};
std::string runStatusText(const RunPosition& position, uint32_t effectiveMode);
