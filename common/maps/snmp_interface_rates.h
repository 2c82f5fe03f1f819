// What an interface row derives when it has been read: its name made unique
// with its ifIndex, and its traffic rates from the counters of the previous
// reading. SrvSnmpInterface is the row class of the Snmp Interfaces map.
#pragma once

#include <array>
#include <cstdint>

#include "base/schema/snmp_types.h"

// The eleven counters of an interface row as one reading, and when it was taken.
struct InterfaceSample {
	static constexpr size_t kCounters = 11;
	uint32_t timeMs = 0;  // monotonic ms, 32-bit wrapping; 0: no reading yet
	std::array<uint32_t, kCounters> counters{};
};

// " (<ifIndex>)" appended to the name unless the name already holds it;
// control bytes and bytes of 128 and above become blanks first.
void nameInterface(SnmpInterface& row);

// The rates since sample at nowMs, per second (octets as bits per second);
// then sample becomes this reading. Unchanged counters keep the last rates
// for up to 180 s; the same millisecond changes nothing.
void updateInterfaceRates(SnmpInterface& row, InterfaceSample& sample, uint32_t nowMs);

class SrvSnmpInterface : public SnmpInterface {
public:
	// nameInterface, then updateInterfaceRates with the process clock.
	void rowCompleted() override;
	void copyFrom(const BaseObject& other) override;

	InterfaceSample sample;  // the previous reading
};
