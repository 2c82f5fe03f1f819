// Calculations with a memory between runs of their node: counter
// differences (diff32, diff64) and rates over the time between runs (rate).
#pragma once

#include <cstdint>

#include "server/calc/calc.h"

// The state of one counter: the previous reading and difference.
struct CounterDelta {
	// A previous reading of 4294967295 means none yet; a reading of that
	// value therefore leaves the counter as if it had none.
	static constexpr uint64_t kNoReading = 0xffffffffu;

	uint64_t previousReading = kNoReading;
	uint64_t previousDifference = 0;

	// The difference to the previous reading modulo 2^32 (a counter that
	// went back is taken as restarted from 0 when the wrapped difference
	// exceeds ten times the previous one); 0 on the first reading.
	uint32_t update(uint32_t reading);
	// The same on a 64-bit counter, the difference modulo 2^64.
	uint64_t update64(uint64_t reading);
};

class DiffCalc : public Calc {
public:
	// wide: the readings are 64-bit counters (diff64), else 32-bit ones.
	explicit DiffCalc(bool wide) : wide_(wide) {}
	void perform(CalcState* state) override;
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {1, 1}; }
	bool keepsMemory() const override { return true; }
	bool variesEachRun() const override { return true; }

private:
	bool wide_;
};

// Parameter 1 divided by the seconds since the node's previous run and by the
// interval (parameter 2, default 1); 0 on the first run. The time is the
// process clock's (zt::clock()), which tests replace.
class RateCalc : public Calc {
public:
	void perform(CalcState* state) override;
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {1, 2}; }
	bool keepsMemory() const override { return true; }
	bool variesEachRun() const override { return true; }
};
