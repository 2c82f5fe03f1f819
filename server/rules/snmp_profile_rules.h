// The Snmp Profiles map of the server: the three profiles of a fresh
// installation and the configuration's default profile that names one.
#pragma once

#include "common/maps/rule_maps.h"

class SrvSnmpProfiles : public SnmpProfiles {
public:
	// Makes the default profiles in an empty map and points the configuration's snmpProfileID at one that exists.
	void init() override;
};
