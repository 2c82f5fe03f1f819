// Varbind values as text.
#include "server/snmp/snmp_value_text.h"

#include <vector>

#include "base/convert/factories.h"
#include "base/convert/mib_value_convertor.h"
#include "base/convert/oid.h"
#include "base/convert/time_convertors.h"
#include "base/object/convertor.h"
#include "platform/kitbag/address.h"
#include "platform/wire/talmord_wire.h"

namespace {

using namespace talmord;

// Turns a varbind into text in two stages. formatSnmpValue() first offers the value to
// formatByNode(), which uses the MIB node's convertor when the value's tag and the node's type are
// of the same kind. Otherwise the switch formats by the tag alone, reading the message field that
// belongs to that tag.
bool isNumberTag(uint32_t tag)
{
	return tag == kTagInteger || tag == kTagCounter32 || tag == kTagGauge32 || tag == kTagUInteger32;
}

// The node's own formatting, when it describes a value of this kind.
bool formatByNode(const zt::message& varbind, BaseObject* mibNode, std::string& text)
{
	uint32_t tag = varbind.get<uint32_t>(kVarType);
	bool nodeIsText = MibNodeView(mibNode).type() == MIB_OCTET_STRING;
	ref<IConvertor> convertor(newMibValueConvertor(mibNode));
	// A number sent for a text node, or a text sent for a number node, is not given to the
	// convertor: it gets a bare pointer, so the kinds must agree.
	if (isNumberTag(tag) && !nodeIsText) {
		uint32_t value = varbind.get<uint32_t>(kVarNumber);
		text = convertor->toText(&value);
		return true;
	}
	if (tag == kTagOctetString && nodeIsText) {
		std::string value = varbind.get<std::string>(kVarText);
		text = convertor->toText(&value);
		return true;
	}
	// TimeTicks, Counter64 and the other tags end here too, and the caller formats them by type.
	return false;
}

}  // namespace

std::string formatSnmpValue(const zt::message& varbind, PlainObjectList* mibNodes, BaseObject* mibNode)
{
	std::string text;
	if (mibNode && formatByNode(varbind, mibNode, text))
		return text;
	switch (varbind.get<uint32_t>(kVarType)) {
	case kTagInteger:
		// The field is unsigned; the cast brings the sign back, so 4294967295 reads as -1.
		return std::to_string(int32_t(varbind.get<uint32_t>(kVarNumber)));
	case kTagOctetString:
	case kTagOpaque:
		return varbind.get<std::string>(kVarText);
	case kTagObjectId:
		return oidToText(varbind.get<std::vector<uint32_t>>(kVarObjectId), mibNodes);
	case kTagIpAddress:
		return zt::IPv4::fromBe32(varbind.get<zt::Be32>(kVarAddress).value).toString();
	case kTagCounter32:
	case kTagGauge32:
	case kTagUInteger32:
		return std::to_string(varbind.get<uint32_t>(kVarNumber));
	case kTagTimeTicks:
		return timeTicksToText(varbind.get<uint32_t>(kVarNumber));
	case kTagCounter64:
		return std::to_string(varbind.get<uint64_t>(kVarNumber64));
	default:
		return "";
	}
}

std::string formatSnmpValueRaw(const zt::message& varbind) { return formatSnmpValue(varbind, nullptr, nullptr); }
