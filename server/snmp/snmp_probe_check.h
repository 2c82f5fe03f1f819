// The verdict of an SNMP probe on [34]'s answer to its get: an error, an
// empty answer, a value of the wrong type, or the comparison of the value
// with the probe's expected value by its compare method. Pure: sending the
// get and reporting the verdict are the probe runner's.
#pragma once

#include <string>

#include "platform/courier/message.h"

class PlainObjectList;
class Probe;

struct SnmpProbeVerdict {
	std::string text;  // empty when the statement holds
	bool ok;           // a false statement is ok only for probes without snmpAvailIfUp
	friend bool operator==(const SnmpProbeVerdict&, const SnmpProbeVerdict&) = default;
};

// The texts of the compare methods 1 to 8 ("==" ... "not match regexp"); "" for others.
const char* snmpCompareMethodText(uint32_t method);

// Judges reply against the probe's snmpOidType, snmpCompareMethod and
// expected value. OIDs in texts are written with the names of mibNodes
// (none: numbers).
SnmpProbeVerdict judgeSnmpAnswer(const Probe& probe, const zt::message& reply, PlainObjectList* mibNodes = nullptr);
