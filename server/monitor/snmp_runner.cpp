// SNMP probes.
#include "server/monitor/snmp_runner.h"

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/wire/talmord_wire.h"
#include "server/monitor/monitor_hooks.h"
#include "server/snmp/oid_getter.h"
#include "server/snmp/snmp_probe_check.h"

namespace {
bool chosen(uint32_t profileId) { return profileId != 0 && profileId != BADID; }
}  // namespace

uint32_t SnmpProbeRunner::profileFor(const Device& device, const Probe& probe)
{
	if (chosen(device.snmpProfileID))
		return device.snmpProfileID;
	return chosen(probe.snmpProfileID) ? probe.snmpProfileID : BADID;
}

void SnmpProbeRunner::run()
{
	startMs_ = zt::clock().monotonicMs();
	SnmpOidGetter* getter = hooks().snmpGetter();
	// Time and time-out count from when the request goes: a wait for a
	// free slot in the server's SNMP requests is the server's, not the
	// device's. Such a wait is short: only requests on their own clock go
	// before this one, each bounded by its own time-out.
	holdTimeout();
	if (getter)
		pending_ = getter->get(
			agentId(), address(), profileFor(device(), probe()), {probe().snmpOid},
			[this](const std::vector<zt::message>& varbinds, const zt::message& error) { onAnswer(varbinds, error); },
			[this] {
				startMs_ = zt::clock().monotonicMs();
				startTimeout();
			});
	// Nothing to read with: the time-out tells of the local problem.
	if (!pending_) {
		setLocalProblem();
		startTimeout();
	}
}

void SnmpProbeRunner::onAnswer(const std::vector<zt::message>& varbinds, const zt::message& error)
{
	double value = double(zt::clock().monotonicMs() - startMs_) / 1000.0;
	zt::message reply = error;
	if (!zt::isError(error))
		reply.insert_vector(talmord::kSnmpVarbinds, varbinds);
	SnmpProbeVerdict verdict = judgeSnmpAnswer(probe(), reply, hooks().mibNodes());
	// A lost reply ends as an error without a text; an empty text would be
	// taken for success.
	if (zt::isError(error) && verdict.text.empty())
		verdict.text = errorReplyText(error);
	report(verdict.text, verdict.ok, value);
}
