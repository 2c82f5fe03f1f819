/*
 * Lookups from one object map to its neighbours go by type number through the starting map's
 * services, and a missing map is passed on as null, so the calls chain without checks between
 * them.
 */
#include "common/maps/neighbour_maps.h"

#include "common/msgmap/map_services.h"

AMsgMap* neighbourMap(const AMsgMap* map, TypeIndex type)
{
	return map ? map->services().findMap(typeInterface(type)->number()) : nullptr;
}

ServerConfiguration* configBeside(const AMsgMap* map)
{
	AMsgMap* configs = neighbourMap(map, TypeIndex::ServerConfiguration);
	return configs ? static_cast<ServerConfiguration*>(configs->next(nullptr)) : nullptr;
}

NetworkMap* firstNetworkMap(const AMsgMap* map, const Device& device)
{
	return firstNetworkMapIn(device.netMapIDs.empty() ? nullptr : neighbourMap(map, TypeIndex::NetworkMap), device);
}

NetworkMap* firstNetworkMapIn(const AMsgMap* networkMaps, const Device& device)
{
	// Calling front() on an empty list is undefined, so direct callers need this test too.
	return networkMaps && !device.netMapIDs.empty()
		? static_cast<NetworkMap*>(networkMaps->find(device.netMapIDs.front()))
		: nullptr;
}
