// What a Tools map can tell a leaving device or device type without walking
// every tool: which tools are bound to it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object/refobject.h"

class BaseObject;

class ToolsNaming {
public:
	// The tools of the map whose deviceID is id, in id order (the order of a
	// walk of the map).
	virtual std::vector<ref<BaseObject>> toolsNaming(uint32_t id) const = 0;

protected:
	~ToolsNaming() = default;
};
