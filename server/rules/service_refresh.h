// The services of a device re-evaluating the probe settings they inherit.
#pragma once

class DeviceWork;

// Its services take again what they inherit from it and from its first map.
void refreshServicesOf(DeviceWork& device);
