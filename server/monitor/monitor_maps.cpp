/*
 * Finds the maps and the configuration that sit beside a given map through that map's services; a
 * null map gives null.
 */
#include "server/monitor/monitor_maps.h"

#include "common/msgmap/map_services.h"
#include "server/rules/config_rules.h"

AMsgMap* neighbourMap(const AMsgMap* map, TypeIndex type)
{
	return map ? map->services().findMap(typeInterface(type)->number()) : nullptr;
}

ServerConfiguration* configBeside(const AMsgMap* map) { return map ? serverConfig(map->services()) : nullptr; }

NetworkMap* firstNetworkMap(const AMsgMap* map, const Device& device)
{
	// Only the front id counts, and a device on no map skips the lookup.
	AMsgMap* maps = device.netMapIDs.empty() ? nullptr : neighbourMap(map, TypeIndex::NetworkMap);
	return maps ? static_cast<NetworkMap*>(maps->find(device.netMapIDs.front())) : nullptr;
}
