// MAC mappings from a device's own SNMP address table: each IP row's address
// belongs to the MAC of the interface the row names.
#pragma once

#include <cstdint>
#include <vector>

class AMap;
class MacMappings;
class SnmpIp;

// For each row, in table order: the Snmp Interface row of the same agent,
// device address and ifIndex in interfaces gives the MAC. The walk stops at
// the first row without such an interface or whose interface has no 6-byte
// MAC (a loopback, say): rows after it give no mapping this time.
void mapSnmpAddresses(const std::vector<const SnmpIp*>& rows, const AMap& interfaces, MacMappings& mappings,
	uint32_t deviceId);
