// The Network Maps map of the server: the map "Local" of a fresh
// installation, drawn as the configuration says maps are drawn.
#pragma once

#include "common/maps/network_maps.h"

constexpr const char* kLocalMapName = "Local";
constexpr const char* kGridImageName = "grid.png";

class SrvNetMaps : public NetMaps {
public:
	// Every start: commands 32 and 33 need permission 128. Empty map: "Local",
	// its colours, labels, shapes, fonts and link thickness copied from the
	// configuration; with a "grid.png" in the file store, that file tiled as
	// its background at 100 %.
	void init() override;
	// A stored map is taken as it is, even one whose name another map has
	// (an older store's): no map is lost at start.
	zt::message onLoad(NetworkMap* map) override;
};
