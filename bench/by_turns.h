// A benchmark of ours and its reference measured by turns in one run: ours,
// reference, ours, reference... so that a change of the machine's load during
// the run falls on both alike instead of on one block of them. The benchmark
// of ours calls take() after each of its own iterations, outside its own
// timing: one turn of the reference is measured there and kept. The
// reference's benchmark, registered after it with the same iterations and
// manual time, reports the kept turns through next(); when ours did not run
// (filtered out) or kept fewer, next() measures the turn there and then.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "bench/run_size.h"

namespace bench {

// The iterations of a pair measured by turns: full in a full run, 2 in a smoke run.
inline int64_t turnCount(int64_t full) { return smokeRun() ? 2 : full; }

template <class Turn>
class ByTurns {
public:
	// measure: one turn of the reference for the case numbered argument
	// (the benchmark's range(0), or 0 for a benchmark without one).
	explicit ByTurns(std::function<Turn(int64_t argument)> measure) : measure_(std::move(measure)) {}

	// Ours, between its iterations: one turn of the reference, kept.
	void take(int64_t argument = 0) { kept_[argument].turns.push_back(measure_(argument)); }
	// Whether kept turns wait to be reported.
	bool kept(int64_t argument = 0) const
	{
		auto it = kept_.find(argument);
		return it != kept_.end() && it->second.used < it->second.turns.size();
	}
	// The reference: the next kept turn, or one measured now.
	Turn next(int64_t argument = 0)
	{
		Kept& k = kept_[argument];
		return k.used < k.turns.size() ? k.turns[k.used++] : measure_(argument);
	}

private:
	struct Kept {
		std::vector<Turn> turns;
		size_t used = 0;
	};
	std::function<Turn(int64_t)> measure_;
	std::map<int64_t, Kept> kept_;
};

// The reference's loop over turns that are seconds, a negative one a turn
// that failed (failure says how).
inline void reportTurns(benchmark::State& state, ByTurns<double>& turns, int64_t argument, const char* failure)
{
	for (auto _ : state) {
		double seconds = turns.next(argument);
		if (seconds < 0) {
			state.SkipWithError(failure);
			break;
		}
		state.SetIterationTime(seconds);
	}
}

// Wall-clock seconds since it was made, for the iterations timed by hand.
class Stopwatch {
public:
	double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
	std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace bench
