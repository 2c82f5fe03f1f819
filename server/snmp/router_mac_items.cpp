// MAC sightings from routers' own tables.
#include "server/snmp/router_mac_items.h"

#include "common/maps/mac_mappings.h"
#include "platform/courier/keys.h"
#include "platform/courier/map_mirror.h"
#include "platform/wire/talmord_wire.h"

namespace {

constexpr uint32_t kDisabledKey = 0xfe000a;
constexpr uint32_t kDynamicKey = 0xfe0008;
constexpr uint32_t kInterfaceMacKey = 1001;
constexpr uint32_t kMirrorAddressKey = 1;
constexpr uint32_t kMirrorMacKey = 2;

}  // namespace

const std::vector<RouterMacTable>& routerMacTables()
{
	static const std::vector<RouterMacTable> tables = {
		{{10, 1}, MAC_SOURCE_ROUTER_10, 1, 2},
		{{88, 1}, MAC_SOURCE_ROUTER_88, 41, 1},
		{{20, 8}, MAC_SOURCE_ROUTER_ARP, 1, 2},
		{{23, 1}, MAC_SOURCE_ROUTER_DHCP, 111, 112},
	};
	return tables;
}

void mapRouterItem(MacMappings& mappings, const RouterMacTable& table, const zt::message& item, uint32_t deviceId)
{
	if (table.sourceType == MAC_SOURCE_ROUTER_ARP && (item.has(kDisabledKey) || item.has(kDynamicKey)))
		return;
	mappings.update(item.get<zt::Be32>(table.addressKey).value, item.get<std::string>(table.macKey), table.sourceType,
		deviceId);
}

void mapHostMirror(MacMappings& mappings, const zt::AMapMirror& mirror)
{
	for (const auto& [id, entry] : mirror.entries())
		if (!entry.get<bool>(kDisabledKey))
			mappings.update(entry.get<zt::Be32>(kMirrorAddressKey).value, entry.get<std::string>(kMirrorMacKey),
				MAC_SOURCE_HOST, BADID);
}

void InterfaceMacCollector::operator()(const zt::message& item) const
{
	table_->macs[item.get<uint32_t>(zt::OBJ_ID)] = item.get<std::string>(kInterfaceMacKey);
}

void mapRouterAddress(MacMappings& mappings, const InterfaceMacTable& interfaces, const zt::message& item,
	uint32_t deviceId)
{
	auto mac = interfaces.macs.find(item.get<uint32_t>(talmord::kAddrInterface));
	if (mac != interfaces.macs.end())
		mappings.update(item.get<zt::Be32>(talmord::kAddrAddress).value, mac->second, MAC_SOURCE_ROUTER_IP, deviceId);
}
