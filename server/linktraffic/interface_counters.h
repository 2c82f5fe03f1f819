// The byte counters of one link's interface as the polls read them: the
// octets each direction moved since the previous poll, with counter wraps
// and resets taken into account, turned into average bit rates over the
// seconds since the last recorded sample.
#pragma once

#include <cstdint>
#include <optional>

#include "server/calc/counter_calcs.h"

// The width of the interface's counters: the SNMP table's are 32 bits wide,
// a router's own interface counts in 64 bits.
enum class CounterWidth { Bits32, Bits64 };

struct TrafficRates {
	double transmit = 0;  // bit/s
	double receive = 0;   // bit/s
};

class InterfaceCounters {
public:
	// One poll's readings; the octets moved since the previous ones
	// (0 and 0 for the first reading, which only sets the base).
	struct Octets {
		uint64_t transmit = 0;
		uint64_t receive = 0;
	};
	Octets read(uint64_t transmitReading, uint64_t receiveReading, CounterWidth width);
	// A poll came back: seconds of its interval pass.
	void addElapsed(uint32_t seconds) { elapsedSeconds_ += seconds; }
	// The average rates of octets since the last sample, which starts a new
	// period; none while no time has passed (the octets then wait for the
	// next sample, so no division by zero and nothing lost).
	std::optional<TrafficRates> sample(const Octets& octets);
	// Back to no readings (a changed or stopped link); time and waiting octets stay.
	void forgetReadings();

	uint32_t elapsedSeconds() const { return elapsedSeconds_; }

private:
	CounterDelta transmit_, receive_;
	uint32_t elapsedSeconds_ = 0;
	Octets waiting_;  // read while no time had passed
};
