// SnmpRests: how often the expression language asks a device that answers
// no SNMP, every rule of it in one place. A label asks its device for
// several values at every round; a device without an agent would be sent
// each of them, and each would wait its whole time-out. So a device whose
// read timed out rests: its reads fail at once, for 30 s after the first
// time-out and twice as long after each one that follows, up to 30
// minutes, and any answer ends the rest. Only a time-out rests a device: an
// agent that answers with an error (an object it lacks, a request too big)
// is there, and its other values go on being read. A failed read is kept
// as long as its call says (300 s by default) and a part of a quarter more
// that differs from context to context, and never less than the device's
// rest, so that a silent device's label is not evaluated again before its
// device may be asked. The mechanisms are elsewhere: the rests are kept by
// SnmpBackoff (server/snmp/snmp_backoff.h), the reads of a resting device
// failed and tried by SnmpDeviceReads (snmp_device_reads.h), and the
// failures kept by OidCalc (service_calcs.h) in its context.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/courier/errors.h"
#include "platform/courier/message.h"

struct SnmpRests {
	static constexpr uint64_t kFirstRestMs = 30000;
	static constexpr uint64_t kLongestRestMs = 1800000;
	// How long a failed read is kept when its call does not say (its third
	// parameter).
	static constexpr uint32_t kFailureSeconds = 300;

	// Whether a read that ended with error (none for an answer) makes its
	// device rest: a time-out only.
	static bool rests(const zt::message& error) { return zt::isError(error) && zt::getError(error) == zt::ERR_TIMEOUT; }
	// The rest after one of restMs that a time-out followed.
	static uint64_t restAfter(uint64_t restMs) { return std::min(restMs * 2, kLongestRestMs); }

	// How long a failure kept holdMs is kept in the context of contextSerial:
	// its hold and a part of a quarter more that depends on the context.
	// Failures kept at one time (a store's devices, silent since it started,
	// failing their label's reads together) so run out apart, and the
	// devices are asked again spread over that quarter instead of all at
	// once.
	static uint64_t failureHoldMs(uint64_t holdMs, uint64_t contextSerial)
	{
		// Fibonacci hashing: consecutive serials land far apart.
		const uint64_t share = (contextSerial * 0x9e3779b97f4a7c15ull) >> 56;  // 0..255
		return holdMs + (holdMs / 4) * share / 256;
	}
	// The same, and at least restLeftMs, what is left of the device's rest:
	// asked again before the rest ends, the read would only fail at once.
	// A hold of 0 keeps no failure, rest or not.
	static uint64_t failureKeptMs(uint64_t holdMs, uint64_t contextSerial, uint64_t restLeftMs)
	{
		return holdMs ? std::max(failureHoldMs(holdMs, contextSerial), restLeftMs) : 0;
	}
};
