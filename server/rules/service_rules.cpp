// The Services map's rules: a service is attached to its device and probed
// from the moment it is loaded or added, follows its settings when changed,
// and lets go of its data source and device when it leaves.
#include "server/rules/service_rules.h"

#include <algorithm>

#include "common/maps/neighbour_maps.h"
#include "server/monitor/device_work.h"
#include "server/monitor/service_work.h"

namespace {

// Objects put in by the map's own add (not made by newObject) have no
// runtime and take part in no probing.
ServiceWork* asServiceWork(Service* service) { return dynamic_cast<ServiceWork*>(service); }

// Whether a service of device other than except uses probeId.
bool hasServiceOfProbe(const DeviceWork& device, uint32_t probeId, const ServiceWork* except = nullptr)
{
	for (const ref<ServiceWork>& service : device.services)
		if (service.get() != except && service->probeID == probeId)
			return true;
	return false;
}

// The refusal of a service whose device was not found (it would be dropped
// at the next start), else empty.
zt::message deviceFound(const ServiceWork& service)
{
	return service.device ? zt::message{} : zt::failedMsg(kServiceWithoutDeviceText);
}

// Takes service off the list of those waiting for deviceId.
void forget(std::unordered_map<uint32_t, std::vector<ref<ServiceWork>>>& waiting, uint32_t deviceId,
	const ServiceWork* service)
{
	auto found = waiting.find(deviceId);
	if (found == waiting.end())
		return;
	std::vector<ref<ServiceWork>>& list = found->second;
	list.erase(std::remove_if(list.begin(), list.end(),
				   [service](const ref<ServiceWork>& entry) { return entry.get() == service; }),
		list.end());
	if (list.empty())
		waiting.erase(found);
}

// Makes each device's list of services hold the services of the map that
// name it, before a load attaches them one by one. They are counted in a
// table by device id from the lowest; a device id beyond it (ids far apart)
// keeps a list that grows.
void reserveServiceLists(const AMsgMap& services, const AMsgMap* devices)
{
	const BaseObject* lowest = devices ? devices->nextById(nullptr) : nullptr;
	if (!lowest)
		return;
	std::vector<uint32_t> counts(2 * size_t(devices->size()));
	for (const BaseObject* o = services.nextById(nullptr); o; o = services.nextById(o))
		if (uint32_t slot = static_cast<const Service*>(o)->deviceID - lowest->id; slot < counts.size())
			counts[slot]++;
	for (BaseObject* o = devices->nextById(nullptr); o && o->id - lowest->id < counts.size(); o = devices->nextById(o))
		if (uint32_t count = counts[o->id - lowest->id])
			if (auto* device = dynamic_cast<DeviceWork*>(o))
				device->services.reserve(device->services.size() + count);
}

// The order of a walk of the map.
void sortById(std::vector<ref<ServiceWork>>& services)
{
	std::sort(services.begin(), services.end(),
		[](const ref<ServiceWork>& a, const ref<ServiceWork>& b) { return a->id < b->id; });
}

}  // namespace

SrvServices::SrvServices() = default;

SrvServices::~SrvServices() = default;

BaseObject* SrvServices::newObject() { return new ServiceWork(this); }

std::string SrvServices::logName(const BaseObject& object) const
{
	std::string name = object.name;
	if (name.empty())
		if (auto* s = dynamic_cast<const ServiceWork*>(&object))
			name = serviceDisplayName(*s);
	return "\"" + name + "\" (#" + std::to_string(object.id) + ")";
}

void SrvServices::init()
{
	Services::init();
	loading_ = ServiceSurroundings::of(this);
	reserveServiceLists(*this, loading_.devices);
}

zt::message SrvServices::onLoad(Service* service)
{
	ServiceWork* s = asServiceWork(service);
	if (!s)
		return accept();
	s->resolveLinks(loading_);
	if (zt::message refused = deviceFound(*s); zt::isError(refused))
		return refused;
	s->device->addService(s, &loading_);
	s->scheduleProbe(true, &loading_);
	if (s->dataSourceID != BADID)
		s->bindDataSource(loading_.sources);
	return accept();
}

zt::message SrvServices::onAdd(Service* service, Service*)
{
	ServiceWork* s = asServiceWork(service);
	if (!s)
		return accept();
	s->resolveLinks();
	if (zt::message refused = deviceFound(*s); zt::isError(refused))
		return refused;
	// It would never be probed and stay unknown without a word.
	if (!s->probe)
		return zt::failedMsg(kServiceWithoutProbeText);
	if (hasServiceOfProbe(*s->device, s->probeID))
		return zt::failedMsg(kDuplicateServiceText);
	return accept();
}

// Counted on its device before the first probe, which starts at once.
void SrvServices::onAdded(Service* service)
{
	ServiceWork* s = asServiceWork(service);
	if (!s)
		return;
	if (s->history)
		s->bindDataSource();
	if (s->device)
		s->device->addService(s);
	s->scheduleProbe(false);
}

zt::message SrvServices::onSet(Service* savedCopy, Service* service, Service*)
{
	ServiceWork* s = asServiceWork(service);
	if (!s)
		return accept();
	s->dataSourceID = savedCopy->dataSourceID;
	bool relinked = s->deviceID != savedCopy->deviceID || s->probeID != savedCopy->probeID;
	if (relinked) {
		if (zt::message refused = relink(*s, savedCopy->deviceID); zt::isError(refused))
			return refused;
	}
	if (s->history != savedCopy->history) {
		if (s->history)
			s->bindDataSource();
		else
			s->dropDataSource();
	}
	// A relinked service took its settings anew when it was rescheduled.
	if (!relinked)
		s->refreshSettings();
	return accept();
}

// Checked as an add checks, before anything changes: the set is refused
// whole. A device id that names no device yet is taken: the service waits
// unattached until a device is added under it (takeWaitingFor).
zt::message SrvServices::relink(ServiceWork& service, uint32_t oldDeviceId)
{
	AMsgMap* devices = neighbourMap(this, TypeIndex::Device);
	AMsgMap* probes = neighbourMap(this, TypeIndex::Probe);
	auto* device = devices ? dynamic_cast<DeviceWork*>(devices->find(service.deviceID)) : nullptr;
	auto* probe = probes ? static_cast<Probe*>(probes->find(service.probeID)) : nullptr;
	if (!probe)
		return zt::failedMsg(kServiceWithoutProbeText);
	if (device && hasServiceOfProbe(*device, service.probeID, &service))
		return zt::failedMsg(kDuplicateServiceText);
	if (service.deviceID != oldDeviceId) {
		forget(waiting_, oldDeviceId, &service);
		if (!device)
			waiting_[service.deviceID].emplace_back(&service);
	}
	service.relink(device, probe);
	return accept();
}

void SrvServices::onRemoved(Service* service)
{
	ServiceWork* s = asServiceWork(service);
	if (!s)
		return;
	forget(waiting_, s->deviceID, s);
	s->dropDataSource();
	if (ref<DeviceWork> device = s->device) {
		device->detachService(s);
		s->device.reset();
	}
	s->clearRuntime();
}

zt::message SrvServices::onCommand(Service* service, uint32_t command, const zt::message& request)
{
	ServiceWork* s = asServiceWork(service);
	if (s && s->runCommand(command))
		return accept();
	return Services::onCommand(service, command, request);
}

void SrvServices::clearRuntimeRefs(Service* service)
{
	if (ServiceWork* s = asServiceWork(service))
		s->clearRuntimeRefs();
}

std::vector<ref<ServiceWork>> SrvServices::takeWaitingFor(uint32_t deviceId)
{
	std::vector<ref<ServiceWork>> taken;
	auto found = waiting_.find(deviceId);
	if (found == waiting_.end())
		return taken;
	for (ref<ServiceWork>& service : found->second)
		if (names(*service, deviceId))
			taken.push_back(service);
	waiting_.erase(found);
	sortById(taken);
	return taken;
}

std::vector<ref<BaseObject>> SrvServices::servicesNaming(const DeviceWork& device) const
{
	std::vector<ref<ServiceWork>> naming;
	for (const ref<ServiceWork>& service : device.services)
		if (names(*service, device.id))
			naming.push_back(service);
	if (auto found = waiting_.find(device.id); found != waiting_.end())
		for (const ref<ServiceWork>& service : found->second)
			if (names(*service, device.id))
				naming.push_back(service);
	sortById(naming);
	return {naming.begin(), naming.end()};
}

bool SrvServices::names(const ServiceWork& service, uint32_t deviceId) const
{
	return service.deviceID == deviceId && find(service.id) == &service;
}

void SrvServices::stop()
{
	waiting_.clear();
	for (BaseObject* o = next(nullptr); o; o = next(o))
		if (ServiceWork* s = asServiceWork(static_cast<Service*>(o)))
			s->clearRuntime();
	loading_ = {};
	Services::stop();
}
