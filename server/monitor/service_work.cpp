// The service state machine: scheduling, starting a probe, turning its
// result into a status, and what a status change sets off.
#include "server/monitor/service_work.h"

#include <algorithm>
#include <chrono>

#include "base/convert/time_convertors.h"
#include "common/maps/neighbour_maps.h"
#include "platform/courier/clock.h"
#include "server/datasource/data_sources.h"
#include "server/monitor/device_status_follower.h"
#include "server/monitor/device_work.h"
#include "server/monitor/monitor_hooks.h"
#include "server/monitor/probe_kinds.h"
#include "server/outage/outages.h"

namespace {

uint32_t firstNonZero(std::initializer_list<uint32_t> values)
{
	for (uint32_t v : values)
		if (v)
			return v;
	return 0;
}

bool isUp(uint32_t status) { return status == SERVICE_UP || status == SERVICE_UNSTABLE; }
bool isDown(uint32_t status) { return status == SERVICE_DOWN || status == SERVICE_ACKED; }

}  // namespace

std::string serviceDisplayName(const ServiceWork& service)
{
	std::string name;
	if (service.probe)
		name = service.probe->name + " ";
	if (service.device)
		name += "@ " + service.device->name;
	return name;
}

std::string serviceUnitText(const ServiceWork& service)
{
	return service.probe && probeKindReads(service.probe->typeID, FIELDS_FUNCTION) ? service.probe->functionUnit : "s";
}

ServiceWork::ServiceWork(AMsgMap* services) : servicesMap(services) {}

ServiceWork::~ServiceWork() = default;

ServiceSurroundings ServiceSurroundings::of(const AMsgMap* services)
{
	ServiceSurroundings around;
	around.devices = neighbourMap(services, TypeIndex::Device);
	around.probes = neighbourMap(services, TypeIndex::Probe);
	around.networkMaps = neighbourMap(services, TypeIndex::NetworkMap);
	around.sources = dynamic_cast<SrvDataSources*>(neighbourMap(services, TypeIndex::DataSource));
	around.config = configBeside(services);
	around.statusFollower = dynamic_cast<DeviceStatusFollower*>(neighbourMap(services, TypeIndex::NetworkMapElement));
	return around;
}

DeviceWork* ServiceSurroundings::device(uint32_t id)
{
	if (lastDevice && lastDevice->id == id)
		return lastDevice;
	lastDevice = devices ? dynamic_cast<DeviceWork*>(devices->find(id)) : nullptr;
	return lastDevice;
}

void ServiceWork::resolveLinks()
{
	ServiceSurroundings around;
	around.devices = neighbourMap(servicesMap, TypeIndex::Device);
	around.probes = neighbourMap(servicesMap, TypeIndex::Probe);
	resolveLinks(around);
}

void ServiceWork::resolveLinks(ServiceSurroundings& around)
{
	device = around.device(deviceID);
	probe = around.probes ? static_cast<Probe*>(around.probes->find(probeID)) : nullptr;
}

void ServiceWork::relink(DeviceWork* newDevice, Probe* newProbe)
{
	ref<ServiceWork> keep(this);
	// A result of the old probe, or from the old device, must not land.
	clearRuntimeRefs();
	probe = newProbe;
	if (device.get() != newDevice) {
		// Counted under its status as it stands; the new probe's first
		// result moves it on the new device.
		if (ref<DeviceWork> old = std::move(device))
			old->detachService(this);
		device = newDevice;
		if (newDevice)
			newDevice->addService(this);
	}
	if (!scheduleProbe(false))
		stopProbing();
}

void ServiceWork::clearRuntimeRefs()
{
	probeTimer.stop();
	runner.reset();
}

void ServiceWork::clearRuntime()
{
	clearRuntimeRefs();
	device.reset();
	probe.reset();
	dataSource.reset();
}

void ServiceWork::updateProbeSettings(const ServiceSurroundings* around)
{
	ServiceSurroundings found;
	if (!around) {
		found.config = configBeside(servicesMap);
		found.networkMaps = device && !device->netMapIDs.empty() ? neighbourMap(servicesMap, TypeIndex::NetworkMap)
																 : nullptr;
		around = &found;
	}
	const ServerConfiguration* config = around->config;
	const NetworkMap* map = device ? firstNetworkMapIn(around->networkMaps, *device) : nullptr;
	uint32_t deviceInterval = device ? device->probeInterval : 0, deviceTimeout = device ? device->probeTimeout : 0,
			 deviceDownCount = device ? device->probeDownCount : 0;
	uint32_t mapInterval = map ? map->probeInterval : 0, mapTimeout = map ? map->probeTimeout : 0,
			 mapDownCount = map ? map->probeDownCount : 0;
	effectiveEnabled = enabled && (!device || device->probeEnabled) && (!map || map->probeEnabled) &&
		(!config || config->probeEnabled);
	effectiveInterval = firstNonZero({probeInterval, deviceInterval, mapInterval, config ? config->probeInterval : 0});
	uint32_t timeout = firstNonZero({probeTimeout, deviceTimeout, mapTimeout, config ? config->probeTimeout : 0});
	effectiveDownCount = firstNonZero(
		{probeDownCount, deviceDownCount, mapDownCount, config ? config->probeDownCount : 0});
	// The time-out leaves the next run a second of the interval. With no
	// interval at all it stands alone rather than wrapping below zero, and a
	// one-second interval keeps a one-second time-out: none would fail every
	// run before any answer could come.
	effectiveTimeout = timeout < effectiveInterval || effectiveInterval == 0
		? timeout
		: std::max<uint32_t>(effectiveInterval - 1, 1);
}

bool ServiceWork::scheduleProbe(bool delayed, const ServiceSurroundings* around)
{
	clearRuntimeRefs();
	if (!device || !probe || !device->reachable)
		return false;
	updateProbeSettings(around);
	if (!effectiveEnabled)
		return false;
	if (!delayed) {
		startProbe();
		return true;
	}
	if (effectiveInterval == 0)
		return true;
	// In 64 bits: an interval of a day times 255 is beyond 32.
	uint64_t delayMs = (uint64_t(effectiveInterval) * 1000u * (monitorOf(servicesMap).random() & 255u)) >> 8;
	probeTimer.setCallback([this] { startProbe(); });
	probeTimer.start(std::chrono::milliseconds(delayMs));
	return true;
}

void ServiceWork::startProbe()
{
	clearRuntimeRefs();
	if (!device)
		return;
	if (!device->addresses.empty() && probe) {
		ProbeRunArgs args;
		args.probes = neighbourMap(servicesMap, TypeIndex::Probe);
		args.probe = probe;
		args.device = device;
		args.port = probePort;
		args.agentId = agentID;
		const ServerConfiguration* config = configBeside(servicesMap);
		args.configAgentId = config ? config->agentID : 0;
		args.callback = [this](const ProbeResult& result) { onProbeResult(result); };
		args.timeoutMs = effectiveTimeout * 1000u;
		args.services = servicesMap ? &servicesMap->services() : nullptr;
		runner = newProbeRunner(std::move(args));
	}
	probeStartSeconds = nowSeconds();
	if (!runner)
		changeStatus(SERVICE_UNKNOWN, kLocalProblemText);
	// Start to start: the period does not stretch by the probe's own time.
	if (effectiveInterval != 0) {
		probeTimer.setCallback([this] { startProbe(); });
		probeTimer.start(std::chrono::milliseconds(uint64_t(effectiveInterval) * 1000));
	}
}

void ServiceWork::feedChart(double value)
{
	if (!dataSource)
		return;
	dataSource->setNameAndUnit(serviceDisplayName(*this), serviceUnitText(*this));
	dataSource->addValue(nowSeconds(), value);
}

void ServiceWork::recordFailure(const ProbeResult& result, bool& changed)
{
	feedChart(kNoValue);
	problemDescription = result.problem;
	uint32_t before = probesDown++;
	if (acked)
		status = SERVICE_ACKED;
	else {
		if (before == 0)
			status = SERVICE_UNSTABLE;
		if (probesDown >= effectiveDownCount) {
			status = SERVICE_DOWN;
			const NetworkMap* map = firstNetworkMap(servicesMap, *device);
			monitorOf(servicesMap).serviceDown(id, deviceID, map ? map->id : kOutageNone, nowSeconds());
		}
	}
	changed = true;
}

void ServiceWork::recordSuccess(const ProbeResult& result, bool& changed)
{
	value = result.value < 0 ? 0 : uint64_t(result.value);
	feedChart(result.value);
	if (!problemDescription.empty()) {
		problemDescription.clear();
		changed = true;
	}
	status = SERVICE_UP;
	probesDown = 0;
	monitorOf(servicesMap).serviceUp(id, nowSeconds());
}

void ServiceWork::onProbeResult(const ProbeResult& result)
{
	runner.reset();
	if (!device || !device->reachable)
		return;
	ref<ServiceWork> keep(this);
	uint32_t old = status;
	bool changed = false;
	if (!result.problem.empty())
		recordFailure(result, changed);
	else
		recordSuccess(result, changed);
	if (status == SERVICE_UP)
		device->releaseReferrers();
	if (status != old)
		setStatus(old);
	else if (changed)
		reportChanged(false);
}

void ServiceWork::setStatus(uint32_t oldStatus)
{
	if (!device)
		return;
	uint32_t now = nowSeconds();
	uint32_t period = now - timeSinceChanged;
	if (isUp(oldStatus)) {
		timeLastUp = period;
		timePrevUp += period;
	} else if (isDown(oldStatus)) {
		timeLastDown = period;
		timePrevDown += period;
	}
	if (status != oldStatus) {
		ref<DeviceWork> owner = device;
		owner->moveServiceCount(oldStatus, status);
		owner->propagateState();
		owner->reportChanged();
		notifyChange(oldStatus);
	}
	if (oldStatus != SERVICE_UNKNOWN)
		timeSinceChanged = now;
	reportChanged(true);
}

// The notification ids: the service's, else the device's, else its map's,
// else the server's. A device on no map notifies nothing; the log says so
// once, since an operator who set notifications expects them.
void ServiceWork::notifyChange(uint32_t oldStatus)
{
	const NetworkMap* map = firstNetworkMap(servicesMap, *device);
	StatusNotifier* notifier = servicesMap ? notifierOf(servicesMap->services()) : nullptr;
	if (!notifier)
		return;
	const ServerConfiguration* config = configBeside(servicesMap);
	const std::vector<uint32_t>* ids = notifyUse ? &notifyIDs
		: device->notifyUse                      ? &device->notifyIDs
		: map && map->notifyUse                  ? &map->notifyIDs
		: config                                 ? &config->notifyIDs
												 : nullptr;
	if (!ids || ids->empty())
		return;
	if (!map) {
		device->notificationHeldOffMap();
		return;
	}
	device->heldOffMapLogged = false;
	ref<NotificationEvent> event(new NotificationEvent);
	event->oldStatus = oldStatus;
	event->address = device->addresses.empty() ? 0 : device->addresses.front();
	event->device = new Device;
	event->device->copyFrom(*device);
	event->service = new Service;
	event->service->copyFrom(*this);
	if (probe) {
		event->probe = new Probe;
		event->probe->copyFrom(*probe);
	}
	if (device->parents.empty() || status == SERVICE_ACKED || status == SERVICE_UNKNOWN) {
		notifier->notify(*ids, event);
		return;
	}
	ref<HeldNotification> held(new HeldNotification);
	held->waitingFor = device->parents;
	held->notificationIds = *ids;
	held->event = event;
	for (ref<DeviceWork>& parent : device->parents)
		parent->occasional().referrers.push_back(held);
}

void ServiceWork::changeStatus(uint32_t newStatus, const std::string& problem)
{
	uint32_t old = status;
	status = newStatus;
	problemDescription = problem;
	setStatus(old);
}

void ServiceWork::stopProbing()
{
	clearRuntimeRefs();
	if (status == SERVICE_UNKNOWN)
		return;
	// Left at the down count: the first failure after probing resumes is down at once.
	probesDown = effectiveDownCount;
	changeStatus(SERVICE_UNKNOWN, "");
}

void ServiceWork::acknowledge()
{
	if (status != SERVICE_UNSTABLE && status != SERVICE_DOWN)
		return;
	acked = true;
	changeStatus(SERVICE_ACKED, problemDescription);
}

void ServiceWork::unacknowledge()
{
	if (!acked)
		return;
	acked = false;
	changeStatus(SERVICE_UNKNOWN, "");
}

void ServiceWork::reprobe()
{
	clearRuntimeRefs();
	if (!scheduleProbe(false))
		return;
	problemDescription = kReprobingText;
	reportChanged(false);
}

bool ServiceWork::isServiceCommand(uint32_t command)
{
	return command == SERVICE_CMD_REPROBE || command == SERVICE_CMD_ACKNOWLEDGE || command == SERVICE_CMD_UNACKNOWLEDGE;
}

bool ServiceWork::runCommand(uint32_t command)
{
	switch (command) {
	case SERVICE_CMD_REPROBE:
		reprobe();
		return true;
	case SERVICE_CMD_ACKNOWLEDGE:
		if (!acked)
			acknowledge();
		return true;
	case SERVICE_CMD_UNACKNOWLEDGE:
		if (acked)
			unacknowledge();
		return true;
	default:
		return false;
	}
}

void ServiceWork::reportChanged(bool store)
{
	if (servicesMap && servicesMap->find(id) == this)
		servicesMap->objectChanged(this, store);
}

// The settings a service inherits changed: probing turns on or off, and a
// shorter interval reschedules when the next probe would come too late. A
// service not probed yet waits out the random start drawn from the interval
// it had then: it is drawn again from the new one, as if the service had been
// scheduled with it (its device's map becomes known only after the load
// scheduled it).
void ServiceWork::refreshSettings()
{
	bool wasEnabled = effectiveEnabled;
	uint32_t oldInterval = effectiveInterval, oldTimeout = effectiveTimeout;
	updateProbeSettings();
	if (effectiveEnabled != wasEnabled) {
		if (effectiveEnabled)
			scheduleProbe(true);
		else
			stopProbing();
		return;
	}
	// A probe under way waits out the time-out it started with; a shorter one
	// takes effect now, not an interval later.
	if (runner && effectiveTimeout < oldTimeout) {
		scheduleProbe(false);
		return;
	}
	bool neverProbed = probeStartSeconds == 0;
	if (effectiveInterval != oldInterval && probeTimer.isActive() &&
		(neverProbed || uint64_t(oldInterval) + probeStartSeconds >= uint64_t(nowSeconds()) + effectiveInterval))
		scheduleProbe(true);
}

void ServiceWork::bindDataSource()
{
	bindDataSource(dynamic_cast<SrvDataSources*>(neighbourMap(servicesMap, TypeIndex::DataSource)));
}

void ServiceWork::bindDataSource(SrvDataSources* sources)
{
	if (!sources)
		return;
	uint32_t before = dataSourceID;
	DataSourceWork* source = sources->getSource(dataSourceID, id);
	if (!source)
		source = sources->newSource(serviceDisplayName(*this), serviceUnitText(*this), id);
	dataSource = source;
	dataSourceID = source ? source->id : BADID;
	if (dataSourceID != before)
		reportChanged(true);
}

void ServiceWork::dropDataSource()
{
	dataSourceID = BADID;
	ref<DataSourceWork> source = std::move(dataSource);
	AMsgMap* sources = neighbourMap(servicesMap, TypeIndex::DataSource);
	if (!source || !sources || sources->find(source->id) != source.get())
		return;
	sources->removeObj(source.get());
	sources->afterRemove(source.get());
}

void refreshServiceSettings(AMsgMap* services)
{
	std::vector<ref<ServiceWork>> all;
	for (BaseObject* o = services ? services->next(nullptr) : nullptr; o; o = services->next(o))
		if (auto* service = dynamic_cast<ServiceWork*>(o))
			all.emplace_back(service);
	for (ref<ServiceWork>& service : all)
		service->refreshSettings();
}
