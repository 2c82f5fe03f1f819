// The Link Types map of the server: the eight link types of a fresh
// installation, matched to SNMP interfaces by type and speed.
#pragma once

#include "common/maps/device_maps.h"

class SrvLinkTypes : public LinkTypes {
public:
	// When the map is empty: the default link types in their order.
	void init() override;
};
