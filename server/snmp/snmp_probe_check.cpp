// SNMP probe verdicts.
#include "server/snmp/snmp_probe_check.h"

#include <vector>

#include "base/convert/oid.h"
#include "base/convert/time_convertors.h"
#include "base/enum/array_enum.h"
#include "base/object/regex.h"
#include "base/schema/device_types.h"
#include "platform/courier/errors.h"
#include "platform/kitbag/address.h"
#include "platform/wire/talmord_wire.h"
#include "server/snmp/snmp_value_text.h"

namespace {

using namespace talmord;

// Reduces one SNMP reply to a verdict through a fixed run of early returns: a courier error, no
// varbind, a type other than the probe's, then the comparison. snmpOidType steers the rest,
// choosing both the varbind key that is read and the probe field it is compared with. The enum
// values are the numbers stored in snmpCompareMethod, and they also index the table of operator
// texts, so the two must keep the same order.
enum CompareMethod : uint32_t { EQ = 1, NE, LT, LE, GT, GE, MATCH, NOT_MATCH };

// The regexp methods and unknown numbers give false here, so a regexp method on a non-text type
// never holds. Vectors compare component by component: {1,3,6} is less than {1,3,6,1}.
template <class T>
bool compare(uint32_t method, const T& value, const T& expected)
{
	switch (method) {
	case EQ:
		return value == expected;
	case NE:
		return value != expected;
	case LT:
		return value < expected;
	case LE:
		return value <= expected;
	case GT:
		return value > expected;
	case GE:
		return value >= expected;
	default:
		return false;
	}
}

bool holds(const Probe& probe, const zt::message& varbind)
{
	uint32_t method = probe.snmpCompareMethod;
	switch (probe.snmpOidType) {
	case kTagInteger:
		// Both sides travel as unsigned and are cast back to signed: 0xffffffff is -1 and so is
		// less than 0, not 4294967295.
		return compare(method, int32_t(varbind.get<uint32_t>(kVarNumber)), int32_t(probe.snmpValueNumber));
	case kTagOctetString:
	case kTagOpaque: {
		std::string value = varbind.get<std::string>(kVarText);
		// One match serves both regexp methods: comparing its result with (method == MATCH)
		// inverts it for NOT_MATCH, so no match gives false == false, which holds.
		if (method == MATCH || method == NOT_MATCH)
			return newRegex(probe.snmpValueString)->match(value) == (method == MATCH);
		return compare(method, value, probe.snmpValueString);
	}
	case kTagObjectId:
		return compare(method, varbind.get<std::vector<uint32_t>>(kVarObjectId), probe.snmpValueOid);
	case kTagIpAddress:
		return compare(method, zt::IPv4::fromBe32(varbind.get<zt::Be32>(kVarAddress).value).host(),
			zt::IPv4::fromBe32(probe.snmpValueIP).host());
	case kTagCounter32:
	case kTagGauge32:
	case kTagTimeTicks:
	case kTagUInteger32:
		return compare(method, varbind.get<uint32_t>(kVarNumber), probe.snmpValueNumber);
	case kTagCounter64:
		return compare(method, varbind.get<uint64_t>(kVarNumber64), probe.snmpValueBigNumber);
	default:
		return false;
	}
}

// Has to cover the same types as holds(), or a failed statement would be reported without its
// right-hand side.
std::string expectedText(const Probe& probe, PlainObjectList* mibNodes)
{
	switch (probe.snmpOidType) {
	case kTagInteger:
		return std::to_string(int32_t(probe.snmpValueNumber));
	case kTagOctetString:
	case kTagOpaque:
		return probe.snmpValueString;
	case kTagObjectId:
		return oidToText(probe.snmpValueOid, mibNodes);
	case kTagIpAddress:
		return zt::IPv4::fromBe32(probe.snmpValueIP).toString();
	case kTagCounter32:
	case kTagGauge32:
	case kTagUInteger32:
		return std::to_string(probe.snmpValueNumber);
	case kTagTimeTicks:
		return timeTicksToText(probe.snmpValueNumber);
	case kTagCounter64:
		return std::to_string(probe.snmpValueBigNumber);
	default:
		return "";
	}
}

}  // namespace

const char* snmpCompareMethodText(uint32_t method)
{
	// The empty first text stands for method 0, as the methods begin at 1; the size check keeps 9
	// and above from reading past the table.
	static const char* const texts[] = {"", "==", "!=", "<", "<=", ">", ">=", "match regexp", "not match regexp"};
	return method < std::size(texts) ? texts[method] : "";
}

SnmpProbeVerdict judgeSnmpAnswer(const Probe& probe, const zt::message& reply, PlainObjectList* mibNodes)
{
	if (zt::isError(reply))
		return {zt::getErrorText(reply), false};
	std::vector<zt::message> varbinds = reply.get<std::vector<zt::message>>(kSnmpVarbinds);
	if (varbinds.empty())
		return {"empty response", false};
	const zt::message& varbind = varbinds.front();
	uint32_t type = varbind.get<uint32_t>(kVarType);
	// Must come before holds(), which picks the varbind key from the probe's type and not from the
	// type that arrived.
	if (type != probe.snmpOidType)
		return {"type mismatch (" + snmpTypeName(probe.snmpOidType) + " != " + snmpTypeName(type) + ")", false};
	if (holds(probe, varbind))
		return {"", true};
	// Only this outcome depends on snmpAvailIfUp; the failures above are never ok.
	return {"statement " + formatSnmpValue(varbind, mibNodes, nullptr) + " " +
			snmpCompareMethodText(probe.snmpCompareMethod) + " " + expectedText(probe, mibNodes) + " not true",
		!probe.snmpAvailIfUp};
}
