// The devices that stand for a run's found nodes: a device of the run's map
// that already carries the node's address, or a new device with its element
// on the map, both added as a client's add would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/schema/map_types.h"
#include "common/msgmap/amsgmap.h"
#include "server/discovery/discover_node.h"

// The devices drawn by device items of mapId that carry address (network order).
std::vector<DeviceWork*> devicesOnMap(const AMsgMap& elements, const AMsgMap& devices, uint32_t mapId,
	uint32_t address);
// The device item of mapId that draws deviceId, or none.
NetworkMapElement* deviceElementOn(const AMsgMap& elements, uint32_t mapId, uint32_t deviceId);
// A new device named name for node, reached through agentId, with its
// services attached; none when the map refuses it.
ref<DeviceWork> addNodeDevice(AMsgMap& devices, const DiscoverNode& node, const std::string& name, uint32_t agentId);
// The device's item on map, in the map's colours, shape and font; none when refused.
ref<NetworkMapElement> addDeviceElement(AMsgMap& elements, const NetworkMap& map, const DeviceWork& device);
