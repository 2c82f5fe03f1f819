// How an object map finds the maps and settings beside it: the map an object
// lives in names the others through its services, so each catalogue's maps
// reach only their own neighbours.
#pragma once

#include "base/object/registry.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "common/msgmap/amsgmap.h"

// The map of type beside map; none when map is none or has no such neighbour.
AMsgMap* neighbourMap(const AMsgMap* map, TypeIndex type);
// The Server Configuration in force beside map; none when there is none.
ServerConfiguration* configBeside(const AMsgMap* map);
// The first of the device's network maps that exists; none when none does.
NetworkMap* firstNetworkMap(const AMsgMap* map, const Device& device);
// The same, with the Network Maps map found already (none: no maps).
NetworkMap* firstNetworkMapIn(const AMsgMap* networkMaps, const Device& device);
