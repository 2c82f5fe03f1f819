// Varbinds from net-snmp's decoded form. The decoder sizes each value by its
// type, but the lengths are checked here again before a value is read, so
// that a value the decoder kept in an unexpected form gives an empty field
// rather than a read past its buffer.
#include "platform/talmord/snmp_varbind.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstring>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

namespace {

std::vector<uint32_t> oidComponents(const oid* components, size_t count)
{
	std::vector<uint32_t> out;
	if (!components)
		return out;
	out.reserve(count);
	for (size_t i = 0; i < count; i++)
		out.push_back(uint32_t(components[i]));
	return out;
}

std::string valueBytes(const variable_list& v)
{
	if (!v.val.string || v.val_len == 0)
		return {};
	return std::string(reinterpret_cast<const char*>(v.val.string), v.val_len);
}

// INTEGER and the unsigned 32-bit types are held in a long.
uint32_t number32(const variable_list& v)
{
	if (!v.val.integer || v.val_len < sizeof(long))
		return 0;
	return uint32_t(*v.val.integer);
}

uint64_t number64(const variable_list& v)
{
	if (!v.val.counter64 || v.val_len < sizeof(counter64))
		return 0;
	return (uint64_t(v.val.counter64->high & 0xffffffff) << 32) | (v.val.counter64->low & 0xffffffff);
}

zt::Be32 address(const variable_list& v)
{
	zt::Be32 out;
	if (v.val.string && v.val_len >= 4)
		std::memcpy(&out.value, v.val.string, 4);  // already in network order
	return out;
}

}  // namespace

zt::message varbindMessage(const variable_list& v)
{
	zt::message m;
	m.insert_vector(kVarOid, oidComponents(v.name, v.name_length));
	switch (v.type) {
	case ASN_INTEGER:
	case ASN_COUNTER:
	case ASN_GAUGE:
	case ASN_TIMETICKS:
	case ASN_UINTEGER:
		m.insert(kVarNumber, number32(v));
		break;
	case ASN_OCTET_STR:
	case ASN_OPAQUE:
		m.insert(kVarText, valueBytes(v));
		break;
	case ASN_OBJECT_ID:
		m.insert_vector(kVarObjectId, oidComponents(v.val.objid, v.val.objid ? v.val_len / sizeof(oid) : 0));
		break;
	case ASN_IPADDRESS:
		m.insert(kVarAddress, address(v));
		break;
	case ASN_COUNTER64:
		m.insert(kVarNumber64, number64(v));
		break;
	case ASN_NULL:
	case SNMP_NOSUCHOBJECT:
	case SNMP_NOSUCHINSTANCE:
	case SNMP_ENDOFMIBVIEW:
		m.insert(kVarType, kTagNull);
		return m;
	default:
		m.insert(kVarText, valueBytes(v));
		break;
	}
	m.insert(kVarType, uint32_t(v.type));
	return m;
}

zt::message snmpAnswer(const snmp_pdu& pdu)
{
	if (pdu.command == SNMP_MSG_REPORT) {
		int kind = snmpv3_get_report_type(const_cast<snmp_pdu*>(&pdu));
		return zt::failedMsg(std::string("the agent reported: ") + snmp_api_errstring(kind));
	}
	if (pdu.errstat == SNMP_ERR_NOSUCHNAME)
		return zt::errorMsg(zt::ERR_NOT_FOUND, kNoSuchOid);
	if (pdu.errstat != SNMP_ERR_NOERROR)
		return zt::failedMsg(snmp_errstring(int(pdu.errstat)));
	std::vector<zt::message> varbinds;
	for (const variable_list* v = pdu.variables; v; v = v->next_variable) {
		if (v->type == SNMP_ENDOFMIBVIEW)
			return zt::errorMsg(zt::ERR_NOT_FOUND, kNoSuchOid);
		varbinds.push_back(varbindMessage(*v));
	}
	zt::message reply;
	reply.insert_vector(kSnmpVarbinds, std::move(varbinds));
	return reply;
}

}  // namespace talmord
