// The probe kinds: what Probe::typeID says a probe checks.
#pragma once

#include <cstdint>

// Probe kinds (Probe::typeID).
enum ProbeKind : uint32_t {
	PROBE_ICMP = 1,
	PROBE_RANDOM = 2,
	PROBE_TCP = 3,
	PROBE_DNS = 4,
	PROBE_SNMP = 5,
	PROBE_UDP = 6,
	PROBE_LOGIC = 7,
	PROBE_FUNCTION = 8,
};
