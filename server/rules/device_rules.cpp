// The Devices map's rules: links checked and rebuilt on every load, add and
// set, services attached and re-evaluated, the clean-up on removal, and the
// per-device commands.
#include "server/rules/device_rules.h"

#include <vector>

#include "common/maps/neighbour_maps.h"
#include "platform/bedrock/check.h"
#include "server/link/device_links.h"
#include "server/monitor/device_work.h"
#include "server/monitor/service_work.h"
#include "server/netmap/element_removal.h"
#include "server/rules/device_upgrade.h"
#include "server/rules/network_map_element_rules.h"
#include "server/rules/service_refresh.h"
#include "server/rules/service_rules.h"

namespace {

// The system service of a managed router, and its reboot command.
constexpr uint32_t kRouterSystem = 24;
constexpr uint32_t kRouterReboot = 5;

// Objects put in by the map's own add have no runtime.
DeviceWork* asDeviceWork(Device* device) { return dynamic_cast<DeviceWork*>(device); }

bool deviceProbeSettingsDiffer(const Device& a, const Device& b)
{
	return a.probeEnabled != b.probeEnabled || a.probeInterval != b.probeInterval || a.probeTimeout != b.probeTimeout ||
		a.probeDownCount != b.probeDownCount;
}

// A copy of the list: a command may change it.
template <class F>
void forEachService(DeviceWork* device, F action)
{
	std::vector<ref<ServiceWork>> services = device->services;
	for (ref<ServiceWork>& service : services)
		action(service.get());
}

}  // namespace

SrvDevices::SrvDevices()
	: links_(std::make_unique<DeviceLinks>(DeviceLinks::Server{
		  .findDevice = [this](uint32_t id) -> Device* { return find(id); },
		  .configuration = [this]() -> const ServerConfiguration* { return configBeside(this); },
		  .channel = {},  // the server's, handed over when it registers the map
		  .changed = [this](Device& device) { objectChanged(&device, false); },
		  .random = [this] { return monitorOf(this).random(); },
		  .version = wardexVersionText(),
	  }))
{
}

SrvDevices::~SrvDevices() = default;

BaseObject* SrvDevices::newObject() { return new DeviceWork(this); }

// Every device is already in the map's index while the store loads, so a
// child stored before its parent finds it here and keeps its dependency.
zt::message SrvDevices::onLoad(Device* device)
{
	DeviceWork* d = asDeviceWork(device);
	if (!d)
		return accept();
	zt::message reply = d->checkParents({});
	if (!zt::isError(reply)) {
		d->scheduleLookup();
		links_->update(*d, false);
	}
	return reply;
}

zt::message SrvDevices::onAdd(Device* device, Device*)
{
	DeviceWork* d = asDeviceWork(device);
	return d ? d->checkParents({}) : accept();
}

void SrvDevices::onAdded(Device* device)
{
	if (DeviceWork* d = asDeviceWork(device)) {
		takeWaiting(d);
		links_->update(*d, false);
	}
}

zt::message SrvDevices::onSet(Device* savedCopy, Device* device, Device*)
{
	DeviceWork* changed = asDeviceWork(device);
	if (!changed)
		return accept();
	zt::message reply = changed->checkParents(savedCopy->parentIDs);
	if (zt::isError(reply))
		return reply;
	changed->scheduleLookup();
	links_->update(*changed, false);
	if (deviceProbeSettingsDiffer(*savedCopy, *device))
		refreshServicesOf(*changed);
	return reply;
}

zt::message SrvDevices::onRemove(Device* device, Device*)
{
	if (DeviceWork* d = asDeviceWork(device))
		d->removeDependencies();
	links_->remove(device->id);
	// The last element that draws the device takes the device along, as
	// removing it on its map does; the removal then ends there.
	if (AMsgMap* elements = neighbourMap(this, TypeIndex::NetworkMapElement))
		removeElementsOfDevice(*elements, device->id);
	return accept();
}

zt::message SrvDevices::onCommand(Device* device, uint32_t command, const zt::message& request)
{
	DeviceWork* d = asDeviceWork(device);
	if (d && command == DEVICE_CMD_DISCOVER) {
		const ServerConfiguration* config = configBeside(this);
		d->probeNewServices({}, config ? config->discoverSkipProbes : std::vector<uint32_t>{}, d->typeID == BADID,
			true);
		return accept();
	}
	if (d && command == DEVICE_CMD_REBOOT) {
		if (RequestChannel* channel = links_->channelOf(d->id)) {
			zt::message reboot;
			reboot.insert(zt::SYS_COMMAND, kRouterReboot);
			reboot.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kRouterSystem});
			ref<PendingRequest> none = channel->sendRequest(std::move(reboot), {}, 0);
		}
		return accept();
	}
	if (d && command == DEVICE_CMD_UPGRADE)
		return upgradeRouter(*this, *d, request);
	if (d && command == DEVICE_CMD_RECONNECT) {
		links_->update(*d, true);
		return accept();
	}
	if (!d || !ServiceWork::isServiceCommand(command))
		return Devices::onCommand(device, command, request);
	forEachService(d, [command](ServiceWork* service) { service->runCommand(command); });
	return accept();
}

void SrvDevices::takeWaiting(DeviceWork* device)
{
	attachServices(device);
	// After the services: an element that now draws the device hands its
	// map's probe settings down to them.
	if (auto* elements = dynamic_cast<SrvNetworkMapElements*>(neighbourMap(this, TypeIndex::NetworkMapElement)))
		elements->deviceArrived(device->id);
}

void SrvDevices::attachServices(DeviceWork* device)
{
	device->scheduleLookup();
	auto* services = dynamic_cast<SrvServices*>(neighbourMap(this, TypeIndex::Service));
	if (!services)
		return;
	for (ref<ServiceWork>& service : services->takeWaitingFor(device->id)) {
		if (service->device.get() == device)
			continue;
		service->device = device;
		device->addService(service.get());
		service->scheduleProbe(true);
	}
}

void SrvDevices::stop()
{
	links_->clear();
	for (BaseObject* o = next(nullptr); o; o = next(o))
		if (DeviceWork* d = asDeviceWork(static_cast<Device*>(o)))
			d->clearRuntime();
	Devices::stop();
}
