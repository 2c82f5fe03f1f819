// What a Services map can tell a leaving device without walking every
// service: which of its services name the device.
#pragma once

#include <vector>

#include "base/object/refobject.h"

class BaseObject;
class DeviceWork;

class ServicesNaming {
public:
	// The services of the map whose deviceID is device's id, in id order (the
	// order of a walk of the map).
	virtual std::vector<ref<BaseObject>> servicesNaming(const DeviceWork& device) const = 0;

protected:
	~ServicesNaming() = default;
};
