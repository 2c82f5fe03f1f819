// Requests to the SNMP client service [34].
#include "server/snmp/snmp_request.h"

#include "base/schema/rule_types.h"
#include "platform/courier/keys.h"
#include "platform/courier/message_json.h"
#include "platform/wire/talmord_wire.h"

namespace {

// Builds messages for the SNMP client service and sends nothing. snmpRequest() joins the route
// from agentServicePath(), the command, the device address, the keys from writeSnmpProfile() and
// one varbind for each OID. snmpBackstopMs() derives the longest wait from the same profile, and
// snmpDebugText() masks what the profile put in.
constexpr uint32_t kServerNumber = 103;
constexpr uint32_t kDeviceForwarder = 78;
constexpr uint32_t kDefaultPort = 161;
constexpr uint32_t kBusAllowanceMs = 2000;
constexpr uint32_t kVersion3 = 3;

}  // namespace

std::vector<uint32_t> agentServicePath(uint32_t agentId, uint32_t service)
{
	if (agentId != 0 && agentId != BADID)
		return {kServerNumber, kDeviceForwarder, agentId, service};
	return {service};
}

void writeSnmpProfile(const SnmpProfile& profile, zt::message& request)
{
	using namespace talmord;
	if (profile.version != 0)
		request.insert(kSnmpVersion, profile.version);
	if (profile.port != kDefaultPort)
		request.insert(kSnmpPort, profile.port);
	request.insert(kSnmpCommunity, profile.community);
	// Without a security level the v3 methods and passwords are left out altogether, even for
	// version 3.
	if (profile.version == kVersion3 && profile.v3Security != 0) {
		request.insert(kSnmpV3Security, profile.v3Security);
		request.insert(kSnmpV3AuthMethod, profile.v3AuthMethod);
		if (!profile.v3AuthPassword.empty())
			request.insert(kSnmpV3AuthPass, profile.v3AuthPassword);
		request.insert(kSnmpV3CryptMethod, profile.v3CryptMethod);
		if (!profile.v3CryptPassword.empty())
			request.insert(kSnmpV3CryptPass, profile.v3CryptPassword);
	}
	if (profile.tryCount != talmord::kSnmpDefaultTries)
		request.insert(kSnmpTries, profile.tryCount);
	if (profile.tryTimeout != talmord::kSnmpDefaultTryTimeoutMs)
		request.insert(kSnmpTryTimeout, profile.tryTimeout);
}

zt::message snmpRequest(uint32_t agentId, uint32_t address, const SnmpProfile& profile, bool getNext,
	const std::vector<Oid>& oids)
{
	using namespace talmord;
	zt::message request;
	request.insert_vector(zt::SYS_TO, agentServicePath(agentId, kSnmpService));
	request.insert(zt::SYS_COMMAND, kCmdSnmpRequest);
	if (getNext)
		request.insert(kSnmpGetNext, true);
	// The address is already in network order; Be32 only marks it so, and swapping it here would
	// address another device.
	request.insert(kSnmpAddress, zt::Be32{address});
	writeSnmpProfile(profile, request);
	std::vector<zt::message> varbinds;
	for (const Oid& oid : oids) {
		zt::message varbind;
		varbind.insert_vector(kVarOid, oid);
		varbinds.push_back(std::move(varbind));
	}
	request.insert_vector(kSnmpVarbinds, varbinds);
	return request;
}

uint32_t snmpBackstopMs(const SnmpProfile& profile)
{
	// A tryCount of 0 counts as the default. 3 tries of 3000 ms give 3 * 3000 + 2000 = 11000 ms;
	// the sum is made in 64 bits so that a huge profile is capped instead of wrapping to a short
	// wait.
	uint64_t tries = profile.tryCount ? profile.tryCount : talmord::kSnmpDefaultTries;
	uint64_t wait = tries * profile.tryTimeout + kBusAllowanceMs;
	return wait > 0xffffffffu ? 0xffffffffu : uint32_t(wait);
}

std::string snmpDebugText(const zt::message& message)
{
	using namespace talmord;
	// A copy is masked, so the message itself keeps its real values. A secret key newly written by
	// writeSnmpProfile() must join this list, or it would show in logs.
	zt::message shown = message;
	for (uint32_t secret : {kSnmpCommunity, kSnmpV3AuthPass, kSnmpV3CryptPass})
		if (shown.has(secret))
			shown.insert(secret, "***");
	return zt::toJson(shown);
}
