// The Tools map of the server: the built-in and command tools every start
// makes sure of, and the add rule that keeps the panelo tool out of clients'
// hands.
#pragma once

#include <cstdint>

#include "common/maps/config_maps.h"
#include "server/monitor/tools_naming.h"
#include "server/rules/objects_by_key.h"

// ToolTypeEnum values the rules name.
constexpr uint32_t kPaneloTool = 2;
constexpr uint32_t kExecuteTool = 4;
constexpr uint32_t kScanTool = 9;

class SrvTools : public Tools, public ToolsNaming {
public:
	SrvTools();
	// Makes the built-in and command tools that are missing; a user's changes to existing tools stay.
	void init() override;
	// A built-in panelo tool is refused with an empty failure text; every other tool is accepted.
	zt::message onAdd(Tool* tool, Tool* successor) override;
	void stop() override;
	// Found in an index by deviceID, so that a device that leaves costs the
	// same however many tools there are.
	std::vector<ref<BaseObject>> toolsNaming(uint32_t id) const override;

private:
	ObjectsByKey byDevice_;
};

// Removes every tool whose deviceID is id (a device or device type leaving)
// from the Tools map that maps finds.
void removeToolsForDevice(const MapServices& maps, uint32_t id);
