// The Snmp Profiles map of the server: the three profiles of a fresh
// installation and the configuration's default profile that names one.
#pragma once

#include "common/maps/rule_maps.h"

class SrvSnmpProfiles : public SnmpProfiles {
public:
	// Empty map: "v1-public", "v2-public" and "no-snmp", and the
	// configuration's snmpProfileID becomes "v1-public". Otherwise a
	// snmpProfileID that names no profile becomes the first profile's id.
	void init() override;
};
