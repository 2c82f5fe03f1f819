// The Network Maps map of the server: the map "Local" of a fresh
// installation, drawn as the configuration says maps are drawn.
#pragma once

#include <functional>

#include "common/maps/network_maps.h"

constexpr const char* kLocalMapName = "Local";
constexpr const char* kGridImageName = "grid.png";
// The map's discovery commands: 32 discovers the request's ranges onto the
// map, 33 takes its single-time discoveries away. Both need permission 128.
constexpr uint32_t kDiscoverCommandStart = 32;
constexpr uint32_t kDiscoverCommandStop = 33;

class SrvNetMaps : public NetMaps {
public:
	// Guards commands 32 and 33; an empty map gets "Local", styled from the
	// configuration. Every label then follows the configuration's changes.
	void init() override;
	void stop() override;
	// A stored map is taken as it is, even one whose name another map has: none is lost at start.
	// Its device counters start from zero.
	zt::message onLoad(NetworkMap* map) override;
	// A name another map has is refused; the map's labels start anew; a
	// change of its probe settings reaches the services of its devices.
	zt::message onSet(NetworkMap* savedCopy, NetworkMap* map, NetworkMap* successor) override;
	// Its elements go, and the submap elements that show it, and its discoveries.
	zt::message onRemove(NetworkMap* map, NetworkMap* successor) override;

private:
	class SrvNetworkMapElements* elements() const;
	// The services of every device drawn on the map take its settings again.
	void refreshDevices(const NetworkMap& map);

	std::function<void(bool probeSettingsChanged)> formerFollower_;
};
