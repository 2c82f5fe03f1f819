// The maps of device groups and types, devices, networks, services, probes,
// links and link types. Most of their rules are the monitoring engine's and
// the device links' (status, probing, dependencies, traffic); what is here
// keeps their objects and their references consistent until those land.
// Stored objects whose load rule comes later are taken as they are.
#include "common/maps/map_classes.h"

#include "platform/courier/errors.h"

DeviceTypes::DeviceTypes() { ordered = true; }

// Server core: the default device types.
void DeviceTypes::init() {}

// Server core rule (the type's tools go with it): refused until it lands.
zt::message DeviceTypes::removeTyped(DeviceType* type, DeviceType* successor)
{
	return ServerMap::removeTyped(type, successor);
}

namespace {

// Device commands (refresh, acknowledge, connect, ...) that change devices.
constexpr uint32_t kGuardedDeviceCommands[] = {1, 2, 3, 4, 5, 8, 9, 10};

}  // namespace

Devices::Devices()
{
	notifyMask = kDeltaNotifyMask;
	for (uint32_t command : kGuardedDeviceCommands)
		policies_.set_policy(command, 128);
}

// Server core: the server's own device.
void Devices::init() {}
// Server core: releases each device's lists of parents, children, referrers,
// map elements and services.
void Devices::stop() {}

// Server core: device commands outside the object commands; the standard way until then.
zt::message Devices::cmdUnknown(const zt::message& request, uint32_t command)
{
	return AMsgMap::cmdUnknown(request, command);
}

// Server core rule; until it lands stored devices are kept as they are.
zt::message Devices::doAddFromStore(Device*) { return accept(); }

// Server core rules (addresses, dependencies, status): refused until they land.
zt::message Devices::doAdd(Device* device, Device* successor) { return ServerMap::doAdd(device, successor); }

zt::message Devices::doSet(Device* savedCopy, Device* device, Device* successor)
{
	return ServerMap::doSet(savedCopy, device, successor);
}

zt::message Devices::doRemove(Device* device, Device* successor) { return ServerMap::doRemove(device, successor); }

zt::message Devices::doCmd(Device* device, uint32_t command, const zt::message& request)
{
	return ServerMap::doCmd(device, command, request);
}

// Server core: MAC mappings of the new device.
void Devices::afterAdd(Device*) {}

// Server core rule (map elements and links of the network): refused until it lands.
zt::message Networks::doRemove(Network* network, Network* successor)
{
	return ServerMap::doRemove(network, successor);
}

Services::Services() { notifyMask = kDeltaNotifyMask; }

// Monitoring engine: releases each service's probe run and held references.
void Services::stop() {}

// The engine's rule (binding its data source); until it lands stored services are kept as they are.
zt::message Services::doAddFromStore(Service*) { return accept(); }

// Monitoring engine rules (device, probe, data source): refused until they land.
zt::message Services::doAdd(Service* service, Service* successor) { return ServerMap::doAdd(service, successor); }

zt::message Services::doSet(Service* savedCopy, Service* service, Service* successor)
{
	return ServerMap::doSet(savedCopy, service, successor);
}

zt::message Services::doRemove(Service* service, Service*)
{
	clearRuntimeRefs(service);
	forgetServiceOutages(service->id);
	return accept();
}

zt::message Services::doCmd(Service* service, uint32_t command, const zt::message& request)
{
	return ServerMap::doCmd(service, command, request);
}

// Monitoring engine: start probing / update the device's counts.
void Services::afterAdd(Service*) {}
void Services::afterRemove(Service*) {}

void Services::copyTyped(Service* destination, const Service* source)
{
	destination->copyFrom(*source);
	// The durations are derived members, not fields: copyFrom leaves them.
	destination->upDuration = source->upDuration;
	destination->downDuration = source->downDuration;
}

// Monitoring engine: the built-in probes.
void Probes::init() {}

// Monitoring engine rules (unique name, probe kinds; a removed probe takes its
// services): refused until they land.
zt::message Probes::doAdd(Probe* probe, Probe* successor) { return ServerMap::doAdd(probe, successor); }

zt::message Probes::doSet(Probe* savedCopy, Probe* probe, Probe* successor)
{
	return ServerMap::doSet(savedCopy, probe, successor);
}

zt::message Probes::doRemove(Probe* probe, Probe* successor) { return ServerMap::doRemove(probe, successor); }

// Device links: releases each link's runtime references.
void Links::stop() {}

// Device links rule (traffic sources); until it lands stored links are kept as they are.
zt::message Links::doAddFromStore(Link*) { return accept(); }

// Device links rules: refused until they land.
zt::message Links::doAdd(Link* link, Link* successor) { return ServerMap::doAdd(link, successor); }

zt::message Links::doSet(Link* savedCopy, Link* link, Link* successor)
{
	return ServerMap::doSet(savedCopy, link, successor);
}

zt::message Links::doRemove(Link* link, Link* successor) { return ServerMap::doRemove(link, successor); }

// Device links: traffic history of the new link / release of a removed one.
void Links::afterAdd(Link*) {}
void Links::afterRemove(Link*) {}

void Links::removeForElement(const NetworkMapElement* element)
{
	ref<Link> link(find(element->linkID));
	if (!link)
		return;
	resetRuntimeLinks(link.get());
	removeObj(link.get());
	afterRemove(link.get());
}

LinkTypes::LinkTypes() { ordered = true; }

// Server core: the default link types.
void LinkTypes::init() {}
