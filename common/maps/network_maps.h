// The Network Maps, Network Map Elements and Discover Infos maps, and the
// default network map.
#pragma once

#include <cstdint>

#include "base/schema/map_types.h"
#include "common/maps/map_table.h"

using NetMaps = RuledMap<NetworkMap>;
using NetworkMapElements = RuledMap<NetworkMapElement>;

// The id of the Network Map named exactly "Local", else of the first Network
// Map in map order, else the map's own id (its type number, 10). Never fails.
uint32_t defaultNetworkMapId(const AMap& netMaps);
// The same over the Network Maps map that maps finds; 10 when there is none.
uint32_t defaultNetworkMapId(const MapServices& maps);

// Holds the kernel's address-list device (the discovery's blacklist test).
class DiscoverInfos : public RuledMap<DiscoverInfo> {
public:
	// Opens "/dev/addrlist" (under the platform root) read-write; -1 on failure.
	DiscoverInfos();
	~DiscoverInfos() override;

	int addressListFd() const { return addressListFd_; }

private:
	int addressListFd_ = -1;
};
