// SnmpBackoff: the devices whose last SNMP read timed out, each resting for
// a back-off before the expression language's reads go to it again, as
// long as SnmpRests (server/calc/snmp_rests.h) says: a device silent for
// hours is asked twice an hour, not every few minutes. While a device
// rests, its reads fail at once, as a time-out would. Any answer ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>

class SnmpBackoff {
public:
	// A device as its reads reach it: agent, address (network order), profile.
	using Device = std::tuple<uint32_t, uint32_t, uint32_t>;

	// Whether reads to the device wait at nowMs (monotonic).
	bool resting(const Device& device, uint64_t nowMs) const { return restsUntilMs(device, nowMs) != 0; }
	// When the device's rest ends (monotonic), 0 when it does not rest at nowMs.
	uint64_t restsUntilMs(const Device& device, uint64_t nowMs) const;
	// A read to the device timed out at nowMs (SnmpRests::rests), or came
	// back answered.
	void timedOut(const Device& device, uint64_t nowMs);
	void answered(const Device& device) { resting_.erase(device); }
	// Whether the device's last outcome was a time-out, its rest over or not.
	bool timedOutBefore(const Device& device) const { return resting_.count(device) != 0; }

	size_t restingCount() const { return resting_.size(); }

private:
	// In 32-bit words, so that a resting device's tree node takes a 64-byte
	// block rather than an 80-byte one: a store of silent devices rests
	// them all.
	struct Rest {
		uint32_t untilLow = 0, untilHigh = 0;  // monotonic ms
		uint32_t lengthMs = 0;
		uint64_t untilMs() const { return uint64_t(untilHigh) << 32 | untilLow; }
		void setUntil(uint64_t ms)
		{
			untilLow = uint32_t(ms);
			untilHigh = uint32_t(ms >> 32);
		}
	};
	std::map<Device, Rest> resting_;
};
