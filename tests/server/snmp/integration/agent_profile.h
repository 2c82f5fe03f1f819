// The SNMP profile by which wardex reaches an agent of a test's own: version
// 2c at the agent's port, with tries long enough for a loaded machine.
#pragma once

#include <cstdint>
#include <string>

#include "base/schema/rule_types.h"

namespace snmptest {

inline SnmpProfile agentProfile(const std::string& name, uint16_t port)
{
	SnmpProfile profile;
	profile.name = name;
	profile.version = 1;  // 2c
	profile.port = port;
	profile.community = name;
	profile.tryCount = 3;
	profile.tryTimeout = 5000;
	return profile;
}

}  // namespace snmptest
