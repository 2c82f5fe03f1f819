// The maps of device groups and types, devices, networks, services, probes,
// links and link types.
#pragma once

#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "common/maps/map_table.h"

using DeviceGroups = RuledMap<DeviceGroup>;
using DeviceTypes = RuledMap<DeviceType>;
using Devices = RuledMap<Device>;
using Networks = RuledMap<Network>;
using Probes = RuledMap<Probe>;
using LinkTypes = RuledMap<LinkType>;

class Services : public RuledMap<Service> {
public:
	// Releases the service's runtime references, forgets its outages, accepts.
	zt::message onRemove(Service* service, Service* successor) override;

protected:
	// The durations too, which are members, not fields.
	void copyTyped(Service* destination, const Service* source) override;
	// Releases what a live service holds beyond its fields (its timer and probe run).
	virtual void clearRuntimeRefs(Service*) {}
};

class Links : public RuledMap<Link> {
public:
	// Removes the Link an element leaving its map draws, without the remove rule.
	void removeForElement(const NetworkMapElement* element);

protected:
	// Drops the link's runtime state and its reference to the element that draws it.
	virtual void resetRuntimeLinks(Link*) {}
};
