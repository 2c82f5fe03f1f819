// How large a benchmark run is: scripts/bench.sh smoke sets WARDEX_BENCH_SMOKE
// (each benchmark once at its smallest size, to prove it still runs), and
// WARDEX_BENCH_LARGE adds the sizes too slow for every run (a million objects).
#pragma once

#include <cstdlib>

namespace bench {

inline bool smokeRun() { return std::getenv("WARDEX_BENCH_SMOKE") != nullptr; }
inline bool largeRuns() { return std::getenv("WARDEX_BENCH_LARGE") != nullptr; }

}  // namespace bench
