// The per-status device counters of a network map and the map status they
// give: the worst status of a device on the map, where acknowledged counts
// below partially down and above up.
#pragma once

#include <cstdint>

class NetworkMap;

// A device of that status (DeviceStatusEnum) now shows on the map; another
// status value counts the device but no status counter.
void countDeviceAdded(NetworkMap& map, uint32_t status);
// The twin of countDeviceAdded; the map must count a device.
void countDeviceRemoved(NetworkMap& map, uint32_t status);
// status from the counters; whether it changed.
bool updateMapStatus(NetworkMap& map);
