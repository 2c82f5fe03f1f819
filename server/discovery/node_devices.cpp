// The devices of a discovery run: a found address recognised as a device
// already on the run's map, or a new device with its map element, and the
// probing of its services.
#include <arpa/inet.h>

#include <algorithm>

#include "base/convert/address_convertors.h"
#include "base/object/check.h"
#include "common/msgmap/amap.h"
#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_run.h"
#include "server/discovery/run_maps.h"
#include "server/monitor/device_work.h"
#include "server/netmap/element_placement.h"
#include "server/rules/device_rules.h"

namespace {

constexpr size_t kMaxDeviceAddresses = 20;
constexpr uint32_t kLoopback = 0x0100007f;  // 127.0.0.1, network order

bool contains(const std::vector<uint32_t>& list, uint32_t value)
{
	return std::find(list.begin(), list.end(), value) != list.end();
}

// The devices drawn by device items of mapId that carry address.
std::vector<DeviceWork*> devicesOnMap(const AMsgMap& elements, const AMsgMap& devices, uint32_t mapId, uint32_t address)
{
	std::vector<DeviceWork*> out;
	for (BaseObject* o = elements.next(nullptr); o; o = elements.next(o)) {
		const auto* element = static_cast<const NetworkMapElement*>(o);
		if (element->mapID != mapId || element->type != kItemElement || element->itemType != kDeviceItem)
			continue;
		auto* device = static_cast<DeviceWork*>(devices.find(element->itemID));
		if (device && contains(device->addresses, address) && std::find(out.begin(), out.end(), device) == out.end())
			out.push_back(device);
	}
	return out;
}

NetworkMapElement* elementOn(const AMsgMap& elements, uint32_t mapId, uint32_t deviceId)
{
	for (BaseObject* o = elements.next(nullptr); o; o = elements.next(o)) {
		auto* element = static_cast<NetworkMapElement*>(o);
		if (element->mapID == mapId && element->type == kItemElement && element->itemType == kDeviceItem &&
			element->itemID == deviceId)
			return element;
	}
	return nullptr;
}

// The node's address first, then those of its address table, without
// loopback, unset or repeated ones, at most 20.
std::vector<uint32_t> deviceAddresses(const DiscoverNode& node)
{
	std::vector<uint32_t> out{node.address};
	for (const ref<SnmpIp>& row : node.ips) {
		if (out.size() >= kMaxDeviceAddresses)
			break;
		if (row->address != kLoopback && row->address != 0 && !contains(out, row->address))
			out.push_back(row->address);
	}
	return out;
}

}  // namespace

void DiscoverInfoWork::addNewDevice(DiscoverNode& node)
{
	if (node.readingTables() || node.asking())
		return;
	ref<DiscoverNode> keep(&node);
	examined_.erase(node.address);
	AMsgMap* elements = runMap(infos, TypeIndex::NetworkMapElement);
	AMsgMap* devices = runMap(infos, TypeIndex::Device);
	if (!elements || !devices || !map) {
		discoverArp();
		return;
	}
	std::vector<DeviceWork*> existing = devicesOnMap(*elements, *devices, map->id, node.address);
	for (const ref<DiscoverNode>& other : found_)
		if (other->device && std::find(existing.begin(), existing.end(), other->device.get()) != existing.end()) {
			// One device answering at several addresses is handled once a run.
			discoverArp();
			return;
		}
	found_.push_back(keep);
	if (!existing.empty()) {
		node.device = ref<DeviceWork>(existing.front());
		node.element = ref<NetworkMapElement>(elementOn(*elements, map->id, node.device->id));
		probeServices(node, false);
		discoverArp();
		return;
	}
	std::string name = node.chosenName();
	node.device = createDevice(node, name);
	if (!node.device) {
		found_.pop_back();
		discoverArp();
		return;
	}
	node.element = createDeviceElement(*node.device);
	probeServices(node, typeIdentification);
}

ref<DeviceWork> DiscoverInfoWork::createDevice(DiscoverNode& node, const std::string& name)
{
	AMsgMap* devices = runMap(infos, TypeIndex::Device);
	ref<BaseObject> object(devices->newObject());
	auto* device = static_cast<DeviceWork*>(object.get());
	device->name = name;
	device->snmpProfileID = node.snmpProfile;
	device->agentID = agentId();  // BADID resolved: a device never names the unset agent
	device->addresses = deviceAddresses(node);
	device->dnsNames = node.dnsNames;
	device->talmor = node.managementOpen;
	zt::logInfo({}, objectPrefix(this) + "new device: " + name + " " + ipToText(node.address));
	if (!addAsServer(*devices, device))
		return {};
	if (auto* srvDevices = dynamic_cast<SrvDevices*>(devices))
		srvDevices->attachServices(device);
	return ref<DeviceWork>(device);
}

ref<NetworkMapElement> DiscoverInfoWork::createDeviceElement(DeviceWork& device)
{
	AMsgMap* elements = runMap(infos, TypeIndex::NetworkMapElement);
	ref<BaseObject> object(elements->newObject());
	auto* element = static_cast<NetworkMapElement*>(object.get());
	element->name = map->deviceLabel;
	element->mapID = map->id;
	element->type = kItemElement;
	element->itemType = kDeviceItem;
	element->itemID = device.id;
	element->itemUpColor = map->upColor;
	element->itemDownPartialColor = map->downPartialColor;
	element->itemDownCompleteColor = map->downCompleteColor;
	element->itemUnknownColor = map->unknownColor;
	element->itemAckedColor = map->ackedColor;
	element->itemShape = map->deviceShape;
	element->itemFont = map->deviceFont;
	if (!addAsServer(*elements, element))
		return {};
	return ref<NetworkMapElement>(element);
}

void DiscoverInfoWork::probeServices(DiscoverNode& node, bool detectType)
{
	DeviceWork& device = *node.device;
	uint32_t deviceId = device.id;
	if (!devicesListener_)
		if (AMsgMap* devices = runMap(infos, TypeIndex::Device))
			devicesListener_ = devices->addListener([this](uint32_t event, BaseObject* object) {
				// The job of a device that leaves while it is probed is over: its
				// probing never reports, and the run must not wait for ever.
				if (event == LISTEN_REMOVED && object && deviceJobs_.erase(object->id) > 0)
					discoverArp();
			});
	ref<DiscoveryWaiter> waiter = device.probeNewServices([this](uint32_t id) { deviceProbed(id); }, probeIDs,
		detectType, graphServices);
	deviceJobs_[deviceId] = DeviceJob{node.device, waiter};
	if (!device.discovering()) {
		// Nothing to probe: the probing would never report.
		if (DeviceWork::Occasional* more = device.occasionalIfAny())
			std::erase(more->discoveryWaiters, waiter);
		deviceProbed(deviceId);
	}
}

void DiscoverInfoWork::deviceProbed(uint32_t deviceId)
{
	auto job = deviceJobs_.find(deviceId);
	if (job == deviceJobs_.end())
		return;
	ref<DeviceWork> device = job->second.device;
	deviceJobs_.erase(job);
	AMsgMap* devices = runMap(infos, TypeIndex::Device);
	auto node = std::find_if(found_.begin(), found_.end(),
		[&](const ref<DiscoverNode>& n) { return n->device == device; });
	if (devices && devices->find(deviceId) == device.get() && node != found_.end() &&
		((!addServiceLess && device->services.empty()) || contains(typeIDs, device->typeID))) {
		found_.erase(node);
		zt::message refused = devices->doRemove(device.get(), nullptr);
		// The device's last element took the device along: the removal ends there, as a client's does.
		if (!zt::isError(refused) && devices->find(deviceId) == device.get()) {
			devices->removeObj(device.get());
			devices->afterRemove(device.get());
		}
	}
	discoverArp();
}

// The run no longer hears of its probings: the devices keep probing without it.
void DiscoverInfoWork::forgetDeviceJobs()
{
	for (auto& [id, job] : deviceJobs_)
		if (job.waiter) {
			job.waiter->done = nullptr;
			if (DeviceWork::Occasional* more = job.device->occasionalIfAny())
				std::erase(more->discoveryWaiters, job.waiter);
		}
	deviceJobs_.clear();
	devicesListener_ = nullptr;
}
