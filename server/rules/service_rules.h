// The Services map of the server: every service is a ServiceWork, attached
// to its device and probed from the moment it is loaded or added; its data
// source follows its history flag.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/object/refobject.h"
#include "common/maps/device_maps.h"
#include "server/monitor/service_work.h"
#include "server/monitor/services_naming.h"

constexpr const char* kServiceWithoutDeviceText = "service without device not allowed";
constexpr const char* kServiceWithoutProbeText = "service without probe not allowed";
constexpr const char* kDuplicateServiceText = "already have such service";

class SrvServices : public Services, public ServicesNaming {
public:
	SrvServices();
	~SrvServices() override;
	BaseObject* newObject() override;
	// Finds the maps beside this one for the rows of the load it starts.
	void init() override;
	// A service has no name of its own: it is named by its probe and device,
	// quoted, with its id: Service "ping @ dev1" (#20101) added.
	std::string logName(const BaseObject& object) const override;
	zt::message onLoad(Service* service) override;
	zt::message onAdd(Service* service, Service* successor) override;
	void onAdded(Service* service) override;
	zt::message onSet(Service* savedCopy, Service* service, Service* successor) override;
	void onRemoved(Service* service) override;
	zt::message onCommand(Service* service, uint32_t command, const zt::message& request) override;
	void stop() override;

	// The services that name deviceId without being attached to a device of
	// that id, in id order, handed over once: the Devices map's add attaches
	// them. Others never wait: a service enters this map attached (add and
	// load refuse one without a device) and a device leaves only with the
	// services that name it, so only a set of deviceID to an id no device has
	// can leave a service naming a device it is not attached to.
	std::vector<ref<ServiceWork>> takeWaitingFor(uint32_t deviceId);
	// Those attached to the device that still name it, and those waiting for
	// its id: by the same reasoning, no other service names it.
	std::vector<ref<BaseObject>> servicesNaming(const DeviceWork& device) const override;

protected:
	void clearRuntimeRefs(Service* service) override;

private:
	// Whether service is in the map and names deviceId.
	bool names(const ServiceWork& service, uint32_t deviceId) const;
	// A set changed deviceID or probeID: refused as an add would refuse it,
	// else the service moves to what it now names and is probed there.
	zt::message relink(ServiceWork& service, uint32_t oldDeviceId);

	// What the load's rows share: the maps beside and the last device found.
	ServiceSurroundings loading_;
	// Each service a set pointed at a device id no device has, under that id,
	// unattached; it stays until a device of that id is added, a set moves it
	// on, or the service leaves.
	std::unordered_map<uint32_t, std::vector<ref<ServiceWork>>> waiting_;
};
