// The Devices map of the server: every device is a DeviceWork whose parent
// links follow parentIDs, whose services are probed while it is reachable,
// and which answers the reprobe, acknowledge and unacknowledge commands.
#pragma once

#include "common/maps/device_maps.h"

class DeviceWork;

// Per-device commands of the Devices map (OBJ_ID names the device).
constexpr uint32_t DEVICE_CMD_REPROBE = 3;
constexpr uint32_t DEVICE_CMD_ACKNOWLEDGE = 4;
constexpr uint32_t DEVICE_CMD_UNACKNOWLEDGE = 5;

class SrvDevices : public Devices {
public:
	BaseObject* newObject() override;
	zt::message onLoad(Device* device) override;
	zt::message onAdd(Device* device, Device* successor) override;
	void onAdded(Device* device) override;
	zt::message onSet(Device* savedCopy, Device* device, Device* successor) override;
	zt::message onRemove(Device* device, Device* successor) override;
	zt::message onCommand(Device* device, uint32_t command, const zt::message& request) override;
	// Lets go of the links between devices and of their services.
	void stop() override;

	// Each service of the Services map that names device and is not attached
	// to it yet is attached and scheduled.
	void attachServices(DeviceWork* device);
};
