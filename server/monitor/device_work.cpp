// A device's reachability, its service counters and status, and the held
// notifications that wait for it.
#include "server/monitor/device_work.h"

#include <algorithm>

#include "base/object/check.h"
#include "common/maps/neighbour_maps.h"
#include "common/msgmap/amsgmap.h"
#include "platform/courier/lstream.h"
#include "server/monitor/device_status_follower.h"
#include "server/monitor/service_work.h"

namespace {

// Turns changes in a device's services into a device status and passes "down" along the child
// links. Adding, detaching and moving services keep the counters, from which propagateState
// derives allServicesDown and status; moveServiceCount alone leaves both stale until
// propagateState runs. A child counts its down parents, and when its reachability flips it starts
// or stops its probes and may tell its own children in turn.
uint32_t* deviceCounterOf(DeviceWork& device, uint32_t status)
{
	switch (status) {
	case SERVICE_UNKNOWN:
		return &device.servicesUnknown;
	case SERVICE_UP:
		return &device.servicesUp;
	case SERVICE_DOWN:
		return &device.servicesDown;
	case SERVICE_ACKED:
		return &device.servicesAcked;
	case SERVICE_UNSTABLE:
		return &device.servicesUnstable;
	default:
		return nullptr;
	}
}

// The order of the tests decides. Of three services, two down and one unknown give DEVICE_DOWN,
// while two down and one up or acked give DEVICE_PARTIALLY_DOWN. Unstable services alone leave the
// device up.
uint32_t deviceStatus(const DeviceWork& d)
{
	if (d.servicesCount == 0)
		return DEVICE_UNKNOWN;
	if (d.servicesDown > 0 && d.servicesCount == d.servicesDown + d.servicesUnknown)
		return DEVICE_DOWN;
	if (d.servicesDown > 0)
		return DEVICE_PARTIALLY_DOWN;
	if (d.servicesAcked > 0)
		return DEVICE_ACKED;
	if (d.servicesUnknown == d.servicesCount)
		return DEVICE_UNKNOWN;
	return DEVICE_UP;
}

template <class T>
void removeAll(std::vector<ref<T>>& list, const T* item)
{
	list.erase(std::remove_if(list.begin(), list.end(), [item](const ref<T>& r) { return r.get() == item; }),
		list.end());
}

}  // namespace

DeviceWork::DeviceWork(AMsgMap* devices) : devicesMap(devices) {}

DeviceWork::~DeviceWork() = default;

DeviceWork::Occasional& DeviceWork::occasional()
{
	if (!occasional_)
		occasional_ = std::make_unique<Occasional>();
	return *occasional_;
}

// One parent that is up is enough: of three parents, two down still leave the device reachable.
bool DeviceWork::isReachable() const { return parents.empty() || parentsDown != parents.size(); }

// Searches depth first with no record of visited devices, so it ends only because the child links
// form no loop.
bool DeviceWork::hasDescendant(const DeviceWork* device) const
{
	for (const ref<DeviceWork>& child : children)
		if (child.get() == device || child->hasDescendant(device))
			return true;
	return false;
}

void DeviceWork::diagnose(const std::string& text) const { zt::logWarning({}, objectPrefix(this) + text); }

void DeviceWork::notificationHeldOffMap()
{
	if (heldOffMapLogged)
		return;
	heldOffMapLogged = true;
	zt::logInfo({},
		"Device \"" + name + "\" (#" + std::to_string(id) + "): notifications held: the device is on no network map");
}

void DeviceWork::parentDown()
{
	if (parentsDown == parents.size()) {
		diagnose("too much parents down");
		return;
	}
	parentsDown++;
	updateReachability();
}

void DeviceWork::parentUp()
{
	// Keeps the unsigned count from wrapping to 4294967295, just as parentDown keeps it from
	// passing the number of parents.
	if (parentsDown == 0) {
		diagnose("already zero");
		return;
	}
	parentsDown--;
	updateReachability();
}

// Probing follows reachability. The children hear of it only through
// tellChildren: a parent that comes back with all its services still
// unknown keeps counting as down until one of them succeeds.
void DeviceWork::updateReachability()
{
	bool now = isReachable();
	if (now == reachable)
		return;
	ref<DeviceWork> keep(this);
	// Taken before reachable changes, since countsAsDown() reads it. A device whose services are
	// all down already counts as down, so losing its parents tells the children nothing.
	bool wasDown = countsAsDown();
	reachable = now;
	std::vector<ref<ServiceWork>> attached = services;
	if (now) {
		for (ref<ServiceWork>& service : attached)
			service->scheduleProbe(true);
	} else {
		for (ref<ServiceWork>& service : attached)
			service->stopProbing();
	}
	tellChildren(wasDown);
}

void DeviceWork::tellChildren(bool wasDown)
{
	bool down = countsAsDown();
	if (down == wasDown)
		return;
	// Walks a copy, because a child may pass the change on to its own children before the loop
	// goes on.
	std::vector<ref<DeviceWork>> dependants = children;
	for (ref<DeviceWork>& child : dependants) {
		if (down)
			child->parentDown();
		else
			child->parentUp();
	}
}

void DeviceWork::addService(ServiceWork* service, const ServiceSurroundings* around)
{
	servicesCount++;
	if (uint32_t* counter = deviceCounterOf(*this, service->status))
		(*counter)++;
	services.emplace_back(service);
	propagateState(around);
	reportChanged();
}

void DeviceWork::detachService(ServiceWork* service)
{
	if (servicesCount == 0)
		return;
	// Lowers the counter of the status the service has now, so a status change must have gone
	// through moveServiceCount first or the wrong counter drops.
	if (uint32_t* counter = deviceCounterOf(*this, service->status); counter && *counter)
		(*counter)--;
	servicesCount--;
	removeAll(services, service);
	propagateState();
	reportChanged();
}

void DeviceWork::moveServiceCount(uint32_t from, uint32_t to)
{
	if (uint32_t* counter = deviceCounterOf(*this, from); counter && *counter)
		(*counter)--;
	if (uint32_t* counter = deviceCounterOf(*this, to))
		(*counter)++;
}

namespace {

// The network maps count their devices by status; a load carries the map
// that follows them, else it is looked up.
void tellStatusFollower(const DeviceWork& device, const ServiceSurroundings* around)
{
	// When surroundings are given, their follower is taken even if it is null; there is no
	// fallback to the look-up.
	DeviceStatusFollower* follower = around
		? around->statusFollower
		: dynamic_cast<DeviceStatusFollower*>(neighbourMap(device.devicesMap, TypeIndex::NetworkMapElement));
	if (follower)
		follower->deviceStatusChanged(device.id, device.status);
}

}  // namespace

void DeviceWork::propagateState(const ServiceSurroundings* around)
{
	ref<DeviceWork> keep(this);
	bool wasDown = countsAsDown();
	// Acked services count here, unlike in deviceStatus: one down and one acked make
	// allServicesDown true while the status is DEVICE_PARTIALLY_DOWN.
	bool allDown = servicesDown + servicesAcked + servicesUnknown == servicesCount;
	// Runs on the turn to all down only, so it has to compare before allServicesDown is
	// overwritten.
	if (!allServicesDown && allDown)
		detachReferrers();
	allServicesDown = allDown;
	uint32_t was = status;
	status = deviceStatus(*this);
	if (status != was)
		tellStatusFollower(*this, around);
	tellChildren(wasDown);
}

void DeviceWork::detachReferrers()
{
	if (!occasional_)
		return;
	std::vector<ref<HeldNotification>> held;
	held.swap(occasional_->referrers);
	// The local list keeps each notification alive while it is edited; one that nothing else holds
	// goes with the list, without having run.
	for (ref<HeldNotification>& notification : held)
		removeAll(notification->waitingFor, this);
}

void DeviceWork::releaseReferrers()
{
	if (!occasional_ || occasional_->referrers.empty())
		return;
	ref<DeviceWork> keep(this);
	std::vector<ref<HeldNotification>> held;
	// Emptied before anything is notified, so a nested call finds nothing left to run a second
	// time.
	held.swap(occasional_->referrers);
	StatusNotifier* notifier = devicesMap ? notifierOf(devicesMap->services()) : nullptr;
	for (ref<HeldNotification>& notification : held) {
		if (notifier)
			notifier->notify(notification->notificationIds, notification->event);
		// Takes the notification from the other parents' lists too, so that a later success of
		// theirs does not run it again.
		for (ref<DeviceWork>& other : notification->waitingFor)
			if (Occasional* theirs = other.get() != this ? other->occasionalIfAny() : nullptr)
				removeAll(theirs->referrers, notification.get());
		// Devices and notifications hold references to each other; clearing this side breaks the
		// cycle.
		notification->waitingFor.clear();
	}
}

void DeviceWork::reportChanged()
{
	if (devicesMap && devicesMap->find(id) == this)
		devicesMap->objectChanged(this, false);
}

DeviceWork* DeviceWork::findDevice(uint32_t deviceId) const
{
	return devicesMap ? dynamic_cast<DeviceWork*>(devicesMap->find(deviceId)) : nullptr;
}
