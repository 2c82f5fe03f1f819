// The shape of one request to the SNMP client service [34]: where it goes,
// how an SNMP profile is written into it, how long the server waits for it at
// most, and a debugging text that never shows a community or a password.
// Building only: sending is SnmpSender's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/object/refobject.h"
#include "platform/courier/message.h"

class SnmpProfile;

using Oid = std::vector<uint32_t>;

// Whether oid is prefix or lies under it.
inline bool oidStartsWith(const Oid& oid, const Oid& prefix)
{
	return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

// The path of a service through an agent: [103, 78, agent, service] for a
// remote agent, [service] for the server's own host (agent 0 or BADID).
std::vector<uint32_t> agentServicePath(uint32_t agentId, uint32_t service);

// Writes the profile's keys: version and port only when not the defaults,
// the community always, the v3 security keys when version 3 asks for them,
// tries and try time-out only when not 3 and 3000 ms.
void writeSnmpProfile(const SnmpProfile& profile, zt::message& request);

// A whole get (or get-next) of oids on the device at address (network order)
// through agent: SYS_TO, SYS_COMMAND 2, the profile keys and the varbinds.
zt::message snmpRequest(uint32_t agentId, uint32_t address, const SnmpProfile& profile, bool getNext,
	const std::vector<Oid>& oids);

// The longest the server waits for an answer: every try of the profile
// timing out, and 2 s more for the way through the bus. A lost reply, or a
// client service that went away, then ends the wait like an SNMP time-out.
uint32_t snmpBackstopMs(const SnmpProfile& profile);

// The request or reply as text for a log, with the community and the v3
// passwords replaced by "***".
std::string snmpDebugText(const zt::message& message);
