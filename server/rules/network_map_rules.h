// The Network Maps map of the server: the map "Local" of a fresh
// installation, drawn as the configuration says maps are drawn.
#pragma once

#include "common/maps/network_maps.h"

constexpr const char* kLocalMapName = "Local";
constexpr const char* kGridImageName = "grid.png";

class SrvNetMaps : public NetMaps {
public:
	// Guards commands 32 and 33; an empty map gets "Local", styled from the configuration.
	void init() override;
	// A stored map is taken as it is, even one whose name another map has: none is lost at start.
	// Its device counters start from zero.
	zt::message onLoad(NetworkMap* map) override;
};
