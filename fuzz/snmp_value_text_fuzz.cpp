// SNMP values as [34]'s replies carry them: any flattened message is taken
// as a reply and as one varbind, written as text raw and with a MIB node of
// any type, and judged by SNMP probes of every type and compare method.
// Nothing may crash, whatever keys, kinds or values the message holds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "base/schema/rule_types.h"
#include "platform/courier/message.h"
#include "server/snmp/snmp_probe_check.h"
#include "server/snmp/snmp_value_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static Common common;
	if (size < 2)
		return 0;
	uint8_t probeType = data[0];
	uint8_t method = data[1] % 10;
	zt::message reply;
	if (reply.parse(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2)) != zt::ParseError::None)
		return 0;
	(void)formatSnmpValueRaw(reply);
	ref<MibNode> node(new MibNode);
	node->type = probeType % 20;
	node->hint = "1x:";
	(void)formatSnmpValue(reply, nullptr, node.get());
	Probe probe;
	probe.snmpOidType = probeType;
	probe.snmpCompareMethod = method;
	probe.snmpValueString = "a(b|c)*[";
	(void)judgeSnmpAnswer(probe, reply);
	return 0;
}
