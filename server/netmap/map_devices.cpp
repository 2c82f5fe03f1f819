// Devices on network maps: the map counters and the device's map lists.
#include "server/netmap/map_devices.h"

#include <algorithm>

#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "common/maps/neighbour_maps.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/errors.h"
#include "server/monitor/device_work.h"
#include "server/netmap/element_placement.h"
#include "server/netmap/map_counters.h"

namespace {

// Counters on the maps, the id lists in the devices and the record in shown_ are kept in step
// here. An attach writes the record first, and an unbind works from that record and not from the
// element, whose fields may have changed since. Maps and devices are looked up by id on each call,
// and each changed object is announced through its own map.
void eraseFirst(std::vector<uint32_t>& list, uint32_t value)
{
	auto found = std::find(list.begin(), list.end(), value);
	if (found != list.end())
		list.erase(found);
}

}  // namespace

NetworkMap* MapDevices::netMap(uint32_t id) const
{
	AMsgMap* maps = neighbourMap(&elements_, TypeIndex::NetworkMap);
	return maps ? static_cast<NetworkMap*>(maps->find(id)) : nullptr;
}

zt::message MapDevices::attach(NetworkMapElement& element)
{
	NetworkMap* map = netMap(element.mapID);
	if (!map)
		return zt::failedMsg(kNoNetMapText);
	if (element.type != kItemElement || element.itemType != kDeviceItem)
		return {};
	AMsgMap* devices = neighbourMap(&elements_, TypeIndex::Device);
	auto* device = devices ? static_cast<Device*>(devices->find(element.itemID)) : nullptr;
	// The status stored here is the one counted below, so a later removal lowers the same counter.
	// An element already shown is refused, which keeps a second attach from counting twice.
	if (!device || !shown_.show(element.id, {device->id, map->id, device->status}))
		return {};
	// A stored device lists its elements already; only a new element is added.
	if (std::find(device->netMapElementIDs.begin(), device->netMapElementIDs.end(), element.id) ==
		device->netMapElementIDs.end()) {
		device->netMapIDs.push_back(map->id);
		device->netMapElementIDs.push_back(element.id);
		devices->objectChanged(device, false);
	}
	countDeviceAdded(*map, device->status);
	neighbourMap(&elements_, TypeIndex::NetworkMap)->objectChanged(map, false);
	return {};
}

Device* MapDevices::unbind(const NetworkMapElement& element)
{
	std::optional<ShownDevices::Shown> shown = shown_.hide(element.id);
	if (!shown)
		return nullptr;
	if (NetworkMap* map = netMap(shown->mapId)) {
		countDeviceRemoved(*map, shown->status);
		neighbourMap(&elements_, TypeIndex::NetworkMap)->objectChanged(map, false);
	}
	AMsgMap* devices = neighbourMap(&elements_, TypeIndex::Device);
	auto* device = devices ? static_cast<Device*>(devices->find(shown->deviceId)) : nullptr;
	if (!device)
		return nullptr;
	// Only one occurrence goes: attach adds the map id once for each element, so a device drawn
	// twice on map 7 lists 7 twice and must keep the other.
	eraseFirst(device->netMapIDs, shown->mapId);
	eraseFirst(device->netMapElementIDs, element.id);
	devices->objectChanged(device, false);
	return device;
}

void MapDevices::detach(const NetworkMapElement& element)
{
	Device* device = unbind(element);
	// Nothing more to do when the element drew no device or another element still draws it.
	if (!device || !device->netMapElementIDs.empty())
		return;
	AMsgMap* devices = neighbourMap(&elements_, TypeIndex::Device);
	// Holds a reference so that the device outlives its removal from the map.
	ref<Device> leaving(device);
	if (auto* work = dynamic_cast<DeviceWork*>(device))
		work->removeDependencies();
	// Whatever removal took the device along (its element, its map, or the
	// device's own remove command, which ends here), the log says it went.
	devices->logRemoved(*device);
	devices->removeObj(device);
}

zt::message MapDevices::redraw(const NetworkMapElement& before, NetworkMapElement& element)
{
	if (before.type == element.type && before.itemType == element.itemType && before.itemID == element.itemID &&
		before.mapID == element.mapID)
		return {};
	// Tested before unbind, so that a refusal leaves the counts and lists as they were.
	if (!netMap(element.mapID))
		return zt::failedMsg(kNoNetMapText);
	// unbind and not detach: detach would remove the device if this was its last drawing.
	unbind(element);
	return attach(element);
}

void MapDevices::cleanDevice(const NetworkMapElement& element)
{
	if (element.type != kItemElement || element.itemType != kDeviceItem || !shown_.shows(element.id))
		return;
	AMsgMap* devices = neighbourMap(&elements_, TypeIndex::Device);
	auto* device = devices ? dynamic_cast<DeviceWork*>(devices->find(element.itemID)) : nullptr;
	if (!device)
		return;
	// A device drawn on another map as well stays, and with it its services
	// and tools: only the removal of its last drawing takes it away.
	for (uint32_t other : device->netMapElementIDs)
		if (other != element.id)
			return;
	device->removeDependencies();
}

void MapDevices::moveCount(uint32_t mapId, uint32_t from, uint32_t to)
{
	NetworkMap* map = netMap(mapId);
	if (!map)
		return;
	// The total goes down and up again and ends unchanged; only the two status counters differ.
	// Removing first relies on the map counting at least this device.
	countDeviceRemoved(*map, from);
	countDeviceAdded(*map, to);
	neighbourMap(&elements_, TypeIndex::NetworkMap)->objectChanged(map, false);
}

void MapDevices::deviceStatusChanged(uint32_t deviceId, uint32_t status)
{
	// The callback runs once for each element whose counted status differs, so a device drawn
	// twice on a map moves that map's counters twice.
	shown_.statusChanged(deviceId, status,
		[this](uint32_t mapId, uint32_t from, uint32_t to) { moveCount(mapId, from, to); });
}
