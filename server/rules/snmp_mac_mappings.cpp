// The MAC mappings of a device's SNMP IP-address rows.
#include "server/rules/snmp_mac_mappings.h"

#include "base/schema/snmp_types.h"
#include "common/maps/mac_mappings.h"
#include "common/msgmap/amap.h"
#include "platform/kitbag/address.h"

namespace {

// Joins IP rows to interface rows to learn the MAC behind each address, walking the interfaces
// afresh for every IP row.
const SnmpInterface* interfaceOf(const AMap& interfaces, const SnmpIp& row)
{
	for (const BaseObject* o = interfaces.next(nullptr); o; o = interfaces.next(o)) {
		auto* candidate = static_cast<const SnmpInterface*>(o);
		// An ifIndex is unique only within one SNMP agent, so agent and address must match too.
		if (candidate->agentID == row.agentID && candidate->addr == row.addr && candidate->ifIndex == row.ifIndex)
			return candidate;
	}
	return nullptr;
}

}  // namespace

void mapSnmpAddresses(const std::vector<const SnmpIp*>& rows, const AMap& interfaces, MacMappings& mappings,
	uint32_t deviceId)
{
	for (const SnmpIp* row : rows) {
		const SnmpInterface* iface = interfaceOf(interfaces, *row);
		// Leaves the function, not just this row: if the second of three rows fails, only the
		// first is mapped.
		if (!iface || iface->physAddress.size() != zt::MacAddress::kBytes)
			return;
		mappings.update(row->address, iface->physAddress, MAC_SOURCE_SNMP_IP, deviceId);
	}
}
