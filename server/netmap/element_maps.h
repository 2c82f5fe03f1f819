// The server's Network Map Elements map: every stored element is taken as it
// is at load, so that none is lost.
#pragma once

#include "common/maps/network_map_elements.h"

class SrvNetworkMapElements : public NetworkMapElements {
public:
	zt::message onLoad(NetworkMapElement*) override { return {}; }
};
