// The Networks map of the server: a network leaves the maps with its elements.
#pragma once

#include "common/maps/device_maps.h"

class SrvNetworks : public Networks {
public:
	// The elements that draw the network go first (and, the last of them
	// taking the network along, the removal ends there).
	zt::message onRemove(Network* network, Network* successor) override;
};
