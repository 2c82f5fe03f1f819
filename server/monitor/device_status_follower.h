// What a map beside the Devices map implements to hear of each change of a
// device's status (the Network Map Elements map: the maps count devices by
// status).
#pragma once

#include <cstdint>

class DeviceStatusFollower {
public:
	virtual ~DeviceStatusFollower() = default;
	virtual void deviceStatusChanged(uint32_t deviceId, uint32_t status) = 0;
};
