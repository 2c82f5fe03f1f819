// Service discovery on one device: every probe not used yet is tried; the
// probes found present become services, and when the last has reported the
// device's type is picked from the services it has, and the services its
// type ignores are removed.
#include <algorithm>
#include <set>

#include "common/maps/neighbour_maps.h"
#include "common/msgmap/amsgmap.h"
#include "platform/bedrock/number_lists.h"
#include "server/monitor/device_work.h"
#include "server/monitor/service_work.h"

namespace {

constexpr uint32_t kDiscoveryTimeoutMs = 10000;

std::vector<uint32_t> probesInUse(const DeviceWork& device)
{
	std::vector<uint32_t> ids;
	for (const ref<ServiceWork>& service : device.services)
		ids.push_back(service->probeID);
	return ids;
}

// Every required probe among the device's (each match used once), and every
// probe left over allowed.
bool typeFits(const DeviceType& type, std::vector<uint32_t> probes)
{
	for (uint32_t required : type.requiredServices) {
		auto it = std::find(probes.begin(), probes.end(), required);
		if (it == probes.end())
			return false;
		probes.erase(it);
	}
	return std::all_of(probes.begin(), probes.end(),
		[&](uint32_t id) { return listContains(type.allowedServices, id); });
}

void addFoundService(DeviceWork& device, const Probe& probe, bool history, const ProbeResult& result)
{
	AMsgMap* services = neighbourMap(device.devicesMap, TypeIndex::Service);
	if (!services)
		return;
	ref<BaseObject> made(services->newObject());
	auto* service = dynamic_cast<ServiceWork*>(made.get());
	if (!service)
		return;
	service->deviceID = device.id;
	service->probeID = probe.id;
	service->status = result.problem.empty() ? SERVICE_UP : SERVICE_DOWN;
	service->problemDescription = result.problem;
	service->value = result.value < 0 ? 0 : uint64_t(result.value);
	service->history = history;
	services->add(service);
	service->resolveLinks();
	// As the add hook would, but first probed after a random part of the interval.
	if (history)
		service->bindDataSource();
	device.addService(service);
	service->scheduleProbe(true);
}

// The first type of the Device Types map that fits the device's services; none.
const DeviceType* detectType(const DeviceWork& device)
{
	AMsgMap* types = neighbourMap(device.devicesMap, TypeIndex::DeviceType);
	std::vector<uint32_t> probes = probesInUse(device);
	for (BaseObject* o = types ? types->next(nullptr) : nullptr; o; o = types->next(o))
		if (typeFits(*static_cast<DeviceType*>(o), probes))
			return static_cast<DeviceType*>(o);
	return nullptr;
}

void removeIgnoredServices(DeviceWork& device, const DeviceType& type)
{
	AMsgMap* services = neighbourMap(device.devicesMap, TypeIndex::Service);
	std::vector<ref<ServiceWork>> ignored;
	for (const ref<ServiceWork>& service : device.services)
		if (listContains(type.ignoredServices, service->probeID))
			ignored.push_back(service);
	for (ref<ServiceWork>& service : ignored) {
		services->doRemove(service.get(), nullptr);
		services->removeObj(service.get());
		services->afterRemove(service.get());
	}
}

// One probe of the run reported: a service when it is present; the end of
// the run when it was the last.
void onDiscoveryResult(DeviceWork& device, ref<Probe> probe, bool history, const ProbeResult& result)
{
	ref<DeviceWork> keep(&device);
	if (result.ok)
		addFoundService(device, *probe, history, result);
	DeviceWork::Occasional& more = device.occasional();
	more.pendingProbes.erase(probe->id);
	if (device.discovering())
		return;
	const DeviceType* picked = nullptr;
	if (more.autoType) {
		more.autoType = false;
		picked = detectType(device);
		uint32_t typeId = picked ? picked->id : BADID;
		if (typeId != device.typeID) {
			device.typeID = typeId;
			if (device.devicesMap && device.devicesMap->find(device.id) == &device)
				device.devicesMap->objectChanged(&device, true);
		}
	}
	AMsgMap* types = neighbourMap(device.devicesMap, TypeIndex::DeviceType);
	if (const auto* own = types ? static_cast<const DeviceType*>(types->find(device.typeID)) : nullptr)
		picked = own;
	if (picked)
		removeIgnoredServices(device, *picked);
	std::vector<ref<DiscoveryWaiter>> waiters;
	waiters.swap(more.discoveryWaiters);
	for (ref<DiscoveryWaiter>& waiter : waiters)
		if (waiter->done)
			waiter->done(device.id);
}

}  // namespace

ref<DiscoveryWaiter> DeviceWork::probeNewServices(std::function<void(uint32_t deviceId)> done,
	const std::vector<uint32_t>& skip, bool detectType, bool history)
{
	Occasional& more = occasional();
	if (!more.autoType)
		more.autoType = detectType;
	ref<DiscoveryWaiter> waiter;
	if (done) {
		waiter = new DiscoveryWaiter(std::move(done));
		more.discoveryWaiters.push_back(waiter);
	}
	if (discovering())
		return waiter;
	AMsgMap* probes = neighbourMap(devicesMap, TypeIndex::Probe);
	const ServerConfiguration* config = configBeside(devicesMap);
	std::vector<uint32_t> inUse = probesInUse(*this);
	for (BaseObject* o = probes ? probes->next(nullptr) : nullptr; o; o = probes->next(o)) {
		ref<Probe> probe(static_cast<Probe*>(o));
		if (listContains(skip, probe->id) || listContains(inUse, probe->id))
			continue;
		ProbeRunArgs args;
		args.probes = probes;
		args.probe = probe;
		args.device = this;
		args.configAgentId = config ? config->agentID : 0;
		args.timeoutMs = kDiscoveryTimeoutMs;
		args.services = devicesMap ? &devicesMap->services() : nullptr;
		args.callback = [this, probe, history](
							const ProbeResult& result) { onDiscoveryResult(*this, probe, history, result); };
		// Entered before it can report: a runner reports from a timer or a reply, never at once.
		if (ref<ProbeRunner> runner = newProbeRunner(std::move(args)))
			more.pendingProbes[probe->id] = runner;
	}
	return waiter;
}
