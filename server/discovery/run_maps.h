// Small look-ups a discovery run makes in the server's maps: the map of a
// type, the elements of a run's network map, and adding an object the way a
// client's add would (the map's hooks decide, place and attach it).
#pragma once

#include <cstdint>
#include <vector>

#include "base/object/registry.h"
#include "base/schema/map_types.h"
#include "common/msgmap/amsgmap.h"

class SrvDiscoverInfos;

AMsgMap* runMap(const SrvDiscoverInfos* infos, TypeIndex type);
// Decided by the map's add hook, then kept and followed by its after-add hook; false when refused.
bool addAsServer(AMsgMap& map, BaseObject* object);
// The elements of mapId of that element type, in map order.
std::vector<NetworkMapElement*> elementsOf(const AMsgMap& elements, uint32_t mapId, uint32_t type);
// The device items that draw deviceId, on any map.
std::vector<const NetworkMapElement*> deviceItems(const AMsgMap& elements, uint32_t deviceId);
