// Recognising and making the devices of found nodes.
#include "server/discovery/node_devices.h"

#include <algorithm>

#include "platform/bedrock/number_lists.h"
#include "server/discovery/discovery_tables.h"
#include "server/discovery/run_maps.h"
#include "server/monitor/device_work.h"
#include "server/netmap/element_placement.h"
#include "server/rules/device_rules.h"

namespace {

// Finds or makes the device that stands for a found node, and its item on a map. The two lookups
// walk the elements and match on map, element type and item type, so elements of other kinds are
// passed over. The two add functions fill a fresh object, hand it to addAsServer and return an
// empty ref when that refuses. A device has to be added before its element, which refers to it by
// id.
constexpr size_t kMaxDeviceAddresses = 20;

// The node's address first, then those of its address table, without
// loopback, unset or repeated ones, at most 20.
std::vector<uint32_t> deviceAddresses(const DiscoverNode& node)
{
	// The node's own address counts in the limit, so at most 19 come from the address table.
	std::vector<uint32_t> out{node.address};
	for (const ref<SnmpIp>& row : node.ips) {
		if (out.size() >= kMaxDeviceAddresses)
			break;
		if (row->address != kLoopbackAddress && row->address != 0 && !listContains(out, row->address))
			out.push_back(row->address);
	}
	return out;
}

}  // namespace

std::vector<DeviceWork*> devicesOnMap(const AMsgMap& elements, const AMsgMap& devices, uint32_t mapId, uint32_t address)
{
	std::vector<DeviceWork*> out;
	for (BaseObject* o = elements.next(nullptr); o; o = elements.next(o)) {
		const auto* element = static_cast<const NetworkMapElement*>(o);
		if (element->mapID != mapId || element->type != kItemElement || element->itemType != kDeviceItem)
			continue;
		auto* device = static_cast<DeviceWork*>(devices.find(element->itemID));
		// An element whose device is not found is skipped, and a device drawn by two elements is
		// listed once.
		if (device && listContains(device->addresses, address) &&
			std::find(out.begin(), out.end(), device) == out.end())
			out.push_back(device);
	}
	return out;
}

NetworkMapElement* deviceElementOn(const AMsgMap& elements, uint32_t mapId, uint32_t deviceId)
{
	for (BaseObject* o = elements.next(nullptr); o; o = elements.next(o)) {
		auto* element = static_cast<NetworkMapElement*>(o);
		if (element->mapID == mapId && element->type == kItemElement && element->itemType == kDeviceItem &&
			element->itemID == deviceId)
			return element;
	}
	return nullptr;
}

ref<DeviceWork> addNodeDevice(AMsgMap& devices, const DiscoverNode& node, const std::string& name, uint32_t agentId)
{
	// The ref holds the new object through the add; after a refusal, leaving the function lets it
	// go.
	ref<BaseObject> object(devices.newObject());
	auto* device = static_cast<DeviceWork*>(object.get());
	device->name = name;
	device->snmpProfileID = node.snmpProfile;
	device->agentID = agentId;
	device->addresses = deviceAddresses(node);
	device->dnsNames = node.dnsNames;
	device->talmor = node.managementOpen;
	if (!addAsServer(devices, device))
		return {};
	// Done once the add has succeeded, and only when the map is a SrvDevices; another kind of map
	// skips it.
	if (auto* srvDevices = dynamic_cast<SrvDevices*>(&devices))
		srvDevices->takeWaiting(device);
	return ref<DeviceWork>(device);
}

ref<NetworkMapElement> addDeviceElement(AMsgMap& elements, const NetworkMap& map, const DeviceWork& device)
{
	ref<BaseObject> object(elements.newObject());
	auto* element = static_cast<NetworkMapElement*>(object.get());
	// The label comes from the map, not from the device's name.
	element->name = map.deviceLabel;
	element->mapID = map.id;
	element->type = kItemElement;
	element->itemType = kDeviceItem;
	element->itemID = device.id;
	element->itemUpColor = map.upColor;
	element->itemDownPartialColor = map.downPartialColor;
	element->itemDownCompleteColor = map.downCompleteColor;
	element->itemUnknownColor = map.unknownColor;
	element->itemAckedColor = map.ackedColor;
	element->itemShape = map.deviceShape;
	element->itemFont = map.deviceFont;
	if (!addAsServer(elements, element))
		return {};
	return ref<NetworkMapElement>(element);
}
