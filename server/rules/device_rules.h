// The Devices map of the server: every device is a DeviceWork whose parent
// links follow parentIDs, whose services are probed while it is reachable,
// and which answers the reprobe, acknowledge and unacknowledge commands.
#pragma once

#include <memory>

#include "common/maps/device_maps.h"

class DeviceLinks;
class DeviceWork;

// Service discovery on the device named by OBJ_ID.
constexpr uint32_t DEVICE_CMD_DISCOVER = 1;
// A managed router's reboot, and a new start of its management link.
constexpr uint32_t DEVICE_CMD_REBOOT = 9;
constexpr uint32_t DEVICE_CMD_RECONNECT = 10;

class SrvDevices : public Devices {
public:
	SrvDevices();
	~SrvDevices() override;
	BaseObject* newObject() override;
	zt::message onLoad(Device* device) override;
	zt::message onAdd(Device* device, Device* successor) override;
	void onAdded(Device* device) override;
	zt::message onSet(Device* savedCopy, Device* device, Device* successor) override;
	// The device lets go of what it holds; the map elements that draw it go too.
	zt::message onRemove(Device* device, Device* successor) override;
	// Discovery, and the service commands (service_work.h) for every service of the device.
	zt::message onCommand(Device* device, uint32_t command, const zt::message& request) override;
	// Lets go of the links between devices and of their services.
	void stop() override;

	// What named the device before it came takes it now: each service of
	// the Services map that names it and is not attached to it yet is
	// attached and scheduled, and each map element that draws it draws it as
	// one added after it would. Both maps hand over the few that can be
	// waiting, so an add costs the same in a large store.
	void takeWaiting(DeviceWork* device);

	// The management links of the managed routers among the devices.
	DeviceLinks& links() { return *links_; }

private:
	void attachServices(DeviceWork* device);

	std::unique_ptr<DeviceLinks> links_;
};
