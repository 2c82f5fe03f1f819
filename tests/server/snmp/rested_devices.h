// Two devices the SNMP rest tests tell apart: one agent port and read
// community, two addresses.
#pragma once

#include "server/snmp/snmp_backoff.h"

namespace snmptest {

inline const SnmpBackoff::Device kAskedDevice{0, 0x0100007f, 7};
inline const SnmpBackoff::Device kOtherAskedDevice{0, 0x0200007f, 7};

}  // namespace snmptest
