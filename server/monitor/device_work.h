// DeviceWork: a Device as the server runs it: its parent and child links,
// the services attached to it, whether it is reachable, and the held
// notifications that wait for it. The links live in memory only and are
// rebuilt from parentIDs whenever a device is loaded, added or changed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/schema/device_types.h"
#include "platform/courier/message.h"
#include "server/monitor/monitor_hooks.h"
#include "server/monitor/probe_runner.h"

class AMsgMap;
class DeviceWork;
class ServiceWork;
struct ServiceSurroundings;

// Notifications of a change of a service whose device has parents: they run
// when one of the parents reports a success, and are let go without running
// once no parent waits for them.
class HeldNotification : public RefObject {
public:
	std::vector<ref<DeviceWork>> waitingFor;
	std::vector<uint32_t> notificationIds;
	ref<NotificationEvent> event;
};

// Service status codes (Service::status).
enum ServiceStatus : uint32_t {
	SERVICE_UNKNOWN = 0,
	SERVICE_UP = 1,
	SERVICE_DOWN = 2,
	SERVICE_ACKED = 3,
	SERVICE_UNSTABLE = 4,
};

// Device status codes (Device::status).
enum DeviceStatus : uint32_t {
	DEVICE_UNKNOWN = 0,
	DEVICE_UP = 1,
	DEVICE_PARTIALLY_DOWN = 2,
	DEVICE_DOWN = 3,
	DEVICE_ACKED = 4,
};

constexpr const char* kDependencyLoopText = "dependency loops not allowed";
constexpr const char* kDuplicateParentsText = "duplicate parents";
constexpr const char* kAgentLoopText = "agent loop";

// The completion callback of a service discovery run, held by its device
// until the run ends.
class DiscoveryWaiter : public RefObject {
public:
	explicit DiscoveryWaiter(std::function<void(uint32_t deviceId)> done) : done(std::move(done)) {}
	std::function<void(uint32_t deviceId)> done;
};

class DeviceWork : public Device {
public:
	// devices: the Devices map the device belongs to (none in a bare copy).
	explicit DeviceWork(AMsgMap* devices = nullptr);
	~DeviceWork() override;

	// --- reachability (device_work.cpp) ---
	// No parents, or not all of them down.
	bool isReachable() const;
	// Whether it counts as down for its children: not reachable, or all its services down.
	bool countsAsDown() const { return !reachable || allServicesDown; }
	bool hasDescendant(const DeviceWork* device) const;
	void parentDown();
	void parentUp();
	// Probing starts or stops when isReachable() changed.
	void updateReachability();
	// Each child counts this device down or up when countsAsDown() is no longer wasDown.
	void tellChildren(bool wasDown);

	// --- services and status ---
	// around: the surroundings a load carries, whose status follower is taken
	// instead of one looked up.
	void addService(ServiceWork* service, const ServiceSurroundings* around = nullptr);
	void detachService(ServiceWork* service);
	// One service moved from status from to status to.
	void moveServiceCount(uint32_t from, uint32_t to);
	// allServicesDown and status anew; the children are told when countsAsDown()
	// turned, the network maps (DeviceStatusFollower) when status changed.
	void propagateState(const ServiceSurroundings* around = nullptr);
	// Each held notification that waits for this device stops waiting for it.
	void detachReferrers();
	// A success of one of this device's services runs what waits for it.
	void releaseReferrers();
	// Reported changed to clients, not stored.
	void reportChanged();

	// --- dependencies (device_dependencies.cpp) ---
	// Checks the new parentIDs against oldParents and relinks: empty reply,
	// or the refusal with nothing changed.
	zt::message checkParents(const std::vector<uint32_t>& oldParents);
	void addChild(const std::vector<uint32_t>& oldParents);
	// The clean-up of a device that leaves its map; a second run changes nothing.
	void removeDependencies();
	// Lets go of every runtime reference (links, services, notifications).
	void clearRuntime();
	// The services of servicesOfMap whose deviceID is this device's id, in id order.
	std::vector<ref<BaseObject>> servicesNamingThis(AMsgMap* servicesOfMap) const;
	// The tools of tools whose deviceID is this device's id, in id order.
	std::vector<ref<BaseObject>> toolsNamingThis(AMsgMap* tools) const;

	// --- service discovery (device_discovery.cpp) ---
	// Tries every probe of the Probes map that is not in skip and that no
	// service of the device uses; each probe found present becomes a
	// service. done (may be empty) runs once when every probe has reported.
	// A run in progress takes only the callback. The callback's holder, or none.
	ref<DiscoveryWaiter> probeNewServices(std::function<void(uint32_t deviceId)> done,
		const std::vector<uint32_t>& skip, bool detectType, bool history);
	bool discovering() const { return occasional_ && !occasional_->pendingProbes.empty(); }

	// --- name look-up (device_lookup.cpp) ---
	// Restarts the look-up job: a step at once, then one every lookupInterval minutes.
	void scheduleLookup();
	void stopLookup();

	DeviceWork* findDevice(uint32_t id) const;
	void lookupStep();
	void onLookupReply(const zt::message& reply);
	void diagnose(const std::string& text) const;
	// A notification of one of its services was not run because the device is
	// on no network map: logged once, until one runs again.
	void notificationHeldOffMap();

	AMsgMap* devicesMap;
	std::vector<ref<DeviceWork>> parents;
	std::vector<ref<DeviceWork>> children;
	std::vector<ref<ServiceWork>> services;
	bool allServicesDown = false;
	bool reachable = true;
	uint32_t parentsDown = 0;
	bool heldOffMapLogged = false;

	// What only some devices need: notifications held for them, a discovery
	// run, a periodic name look-up. Made on first use, so that a large store
	// of plain devices carries none of it.
	struct Occasional {
		std::vector<ref<HeldNotification>> referrers;
		std::map<uint32_t, ref<ProbeRunner>> pendingProbes;  // by probe id, during discovery
		bool autoType = false;                               // detect the type when the discovery run ends
		std::vector<ref<DiscoveryWaiter>> discoveryWaiters;
		zt::Timer lookupTimer;
		ref<RefObject> lookupRequest;  // the look-up waiting for its answer
	};
	Occasional& occasional();
	Occasional* occasionalIfAny() const { return occasional_.get(); }

private:
	std::unique_ptr<Occasional> occasional_;
};
