// The Device Types map of the server: the seventeen device types of a fresh
// installation, and the removal of a type together with the tools bound to it.
#pragma once

#include <cstdint>

#include "common/maps/device_maps.h"

// The picture scale of the default types, per cent.
constexpr uint32_t kDefaultTypeImageScale = 60;

class SrvDeviceTypes : public DeviceTypes {
public:
	// When the map is empty: the default types in their order, with their probes and pictures.
	void init() override;
	// The type's tools go with it.
	zt::message onRemove(DeviceType* type, DeviceType* successor) override;
};
