// The probe kinds as the server runs them: one row per kind of
// base/enum/kind_names.h (its number and name there), with the runner that
// checks it and the Probe fields it reads. The factory of runners, the fields
// a default probe of the kind is made with and the rules that differ by kind
// (loops through other probes, the unit of a service's value) read the row.
#pragma once

#include <cstdint>

#include "base/enum/kind_names.h"

class ProbeRunner;

// Groups of Probe fields beside those every kind reads (agentID, defaultPort).
enum ProbeFields : uint32_t {
	FIELDS_ICMP = 1 << 0,      // icmpSize, icmpTtl, icmpRetryCount, icmpRetryInterval
	FIELDS_RANDOM = 1 << 1,    // randomProbability
	FIELDS_EXCHANGE = 1 << 2,  // tcpOnlyConnect, tcpFirstReceive, tcpSend1-3, tcpReceive1-3
	FIELDS_DNS = 1 << 3,       // dnsName, dnsAddresses
	FIELDS_SNMP = 1 << 4,      // snmpProfileID, snmpAvailIfUp, snmpOid and the compared value
	FIELDS_LOGIC = 1 << 5,     // logicType, logicProbeIDs: the kind runs other probes
	FIELDS_FUNCTION = 1 << 6,  // the function expressions: the kind's value is theirs, in functionUnit
};

struct ProbeKindRow {
	ProbeKind kind;
	ProbeRunner* (*makeRunner)();
	uint32_t fields;  // ProbeFields
};

// The row of a kind; null for a number that is no kind.
const ProbeKindRow* probeKindRow(uint32_t kind);

// Whether a probe of the kind reads the group of fields; false for a number
// that is no kind.
bool probeKindReads(uint32_t kind, ProbeFields fields);
