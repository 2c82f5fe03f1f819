// MAC sightings from routers' own tables.
#include "server/snmp/router_mac_items.h"

#include "common/maps/mac_mappings.h"
#include "platform/courier/keys.h"
#include "platform/courier/map_mirror.h"
#include "platform/wire/talmord_wire.h"

namespace {

// The host's MAC map mirror reads talmord's MAC table rows.
constexpr uint32_t kMirrorAddressKey = talmord::kMacAddress;
constexpr uint32_t kMirrorMacKey = talmord::kMacHardware;

}  // namespace

// The table list is built on the first call and lives until the program ends, so a caller may keep
// the reference or a pointer to a row.
const std::vector<RouterMacTable>& routerMacTables()
{
	// The last two fields are the address key and then the MAC key, whichever number is larger: 1
	// and 2 in the first table, 41 and 1 in the second.
	static const std::vector<RouterMacTable> tables = {
		{{10, 1}, MAC_SOURCE_ROUTER_10, 1, 2},
		{{88, 1}, MAC_SOURCE_ROUTER_88, 41, 1},
		{{talmord::kIpService, talmord::kMacTableHandler}, MAC_SOURCE_ROUTER_ARP, talmord::kMacAddress,
			talmord::kMacHardware},
		{{talmord::kDhcpService, talmord::kLeases}, MAC_SOURCE_ROUTER_DHCP, talmord::kLeaseAddress, talmord::kLeaseMac},
	};
	return tables;
}

void mapRouterItem(MacMappings& mappings, const RouterMacTable& table, const zt::message& item, uint32_t deviceId)
{
	// An unresolved entry carries the invalid flag at all only when it is set.
	if (table.sourceType == MAC_SOURCE_ROUTER_ARP &&
		(item.has(talmord::kRowDisabled) || item.has(talmord::kRowInvalid)))
		return;
	mappings.update(item.get<zt::Be32>(table.addressKey).value, item.get<std::string>(table.macKey), table.sourceType,
		deviceId);
}

void mapHostMirror(MacMappings& mappings, const zt::AMapMirror& mirror)
{
	// The disabled flag is read by its value here, so an entry that carries it as false is still
	// mapped, while mapRouterItem goes by its mere presence.
	for (const auto& [id, entry] : mirror.entries())
		if (!entry.get<bool>(talmord::kRowDisabled))
			mappings.update(entry.get<zt::Be32>(kMirrorAddressKey).value, entry.get<std::string>(kMirrorMacKey),
				MAC_SOURCE_HOST, BADID);
}

void InterfaceMacCollector::operator()(const zt::message& item) const
{
	// Writes through the shared table, so copies of the collector fill the same map and the call
	// can be const.
	table_->macs[item.get<uint32_t>(zt::OBJ_ID)] = item.get<std::string>(talmord::kIfHardware);
}

void mapRouterAddress(MacMappings& mappings, const InterfaceMacTable& interfaces, const zt::message& item,
	uint32_t deviceId)
{
	// The interface rows must have been collected before: an address whose interface is not in the
	// table yet is dropped, not kept for later.
	auto mac = interfaces.macs.find(item.get<uint32_t>(talmord::kAddrInterface));
	if (mac != interfaces.macs.end())
		mappings.update(item.get<zt::Be32>(talmord::kAddrAddress).value, mac->second, MAC_SOURCE_ROUTER_IP, deviceId);
}
