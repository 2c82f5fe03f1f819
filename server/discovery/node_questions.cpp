// The questions asked of one address, as bus messages, and the SNMP trial of every profile.
#include "server/discovery/node_questions.h"

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/wire/probe_agent_wire.h"
#include "platform/wire/talmord_wire.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/monitor_hooks.h"
#include "server/snmp/snmp_request.h"

namespace {

// Builds the messages that ask for an address's names and its management port, and runs one SNMP
// question under many profiles. The builders send nothing themselves. ProfileTrial::ask sends one
// request per call and keeps it in requests_, and answered ends the trial at the first success or
// the last failure.
const Oid kSysName = {1, 3, 6, 1, 2, 1, 1, 5, 0};

zt::message agentQuestion(uint32_t agent, uint32_t command, uint32_t address)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, agentPath(agent, probebus::kAgentService));
	m.insert(zt::SYS_COMMAND, command);
	m.insert(probebus::kAgentAddress, zt::Be32{address});
	return m;
}

}  // namespace

zt::message nameLookup(uint32_t agent, uint32_t address)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, agentPath(agent, probebus::kResolverService));
	m.insert(zt::SYS_COMMAND, talmord::kCmdResolveAddress);
	m.insert(talmord::kResolveAddress, zt::Be32{address});
	return m;
}

zt::message netbiosQuestion(uint32_t agent, uint32_t address)
{
	return agentQuestion(agent, probeagent::AGENT_CMD_NETBIOS, address);
}

zt::message managementProbe(uint32_t agent, uint32_t address)
{
	zt::message m = agentQuestion(agent, probebus::kAgentTcp, address);
	m.insert(probebus::kAgentPort, talmord::kManagementPort);
	m.insert(probebus::kAgentConnectOnly, true);
	m.insert(probebus::kAgentReceiveFirst, true);
	return m;
}

zt::message sysNameRequest(uint32_t agent, uint32_t address, const SnmpProfile& profile)
{
	return snmpRequest(agent, address, profile, false, {kSysName});
}

void ProfileTrial::ask(const SnmpProfile& profile, zt::message request)
{
	// Copied for the callback, which may run when profile no longer exists.
	uint32_t profileId = profile.id;
	ref<RefObject> pending = hooks_.sendSnmpRequest(
		std::move(request), [this, profileId](const zt::message& reply) { answered(reply, profileId); },
		snmpBackstopMs(profile));
	if (pending)
		requests_.push_back(pending);
}

void ProfileTrial::answered(const zt::message& reply, uint32_t profileId)
{
	ref<ProfileTrial> keep(this);
	// With three requests the first two failures return here and the third is delivered; a success
	// skips the count and ends the trial at once.
	if (zt::isError(reply) && ++failures_ < requests_.size())
		return;
	// The trial is emptied before done runs, so done is called at most once and may itself let go
	// of the trial.
	Done done = std::move(done_);
	done_ = nullptr;
	requests_.clear();
	if (done)
		done(reply, zt::isError(reply) ? BADID : profileId);
}
