// The built-in tools and the Tools map's rules.
#include "server/rules/tool_rules.h"

#include <vector>

#include "platform/courier/errors.h"

namespace {

// In creation order. The row without a name is the removal of the first scan
// tool: stores of older versions may hold one, and it has no place now.
struct BuiltinTool {
	const char* name;
	uint32_t type;  // ToolTypeEnum
};
const BuiltinTool kBuiltinTools[] = {
	{"Ping", 0},
	{"Traceroute", 1},
	{"Snmpwalk", 3},
	{nullptr, kScanTool},
	{"Terminal", 5},
	{"Remote Connection", 6},
	{"Torch", 7},
	{"Bandwidth Test", 8},
	{"Spectral Scan", 10},
};

// Execute tools; the commands are text templates.
struct CommandTool {
	const char* name;
	const char* command;
};
const CommandTool kCommandTools[] = {
	{"Telnet", "telnet [Device.FirstAddress]"},
	{"Web", "\"[DeviceType.Url]\""},
	{"Ftp", "\"ftp://[Device.UserName]@[Device.FirstAddress]\""},
	{"Wardex", "wardex.exe --connect [Device.FirstAddress] [Device.UserName] [Device.Password]"},
};

Tool* firstOfType(const Tools& tools, uint32_t type)
{
	for (BaseObject* o = tools.next(nullptr); o; o = tools.next(o))
		if (static_cast<Tool*>(o)->type == type)
			return static_cast<Tool*>(o);
	return nullptr;
}

void addTool(Tools& tools, const char* name, uint32_t type, bool builtin, const char* command)
{
	ref<Tool> tool(new Tool);
	tool->name = name;
	tool->type = type;
	tool->builtin = builtin;
	tool->command = command;
	tools.add(tool.get());
}

}  // namespace

SrvTools::SrvTools()
	: byDevice_(*this,
		  [](const BaseObject& tool) -> std::optional<uint64_t> { return static_cast<const Tool&>(tool).deviceID; })
{
}

// Each built-in tool is made when no tool of its type exists, the first
// scan tool is removed, and each command tool is made when no tool has
// its name; a user's changes to existing tools stay.
void SrvTools::init()
{
	for (const BuiltinTool& builtin : kBuiltinTools) {
		if (!builtin.name) {
			if (ref<Tool> scan{firstOfType(*this, builtin.type)})
				removeObj(scan.get());
		} else if (!firstOfType(*this, builtin.type)) {
			addTool(*this, builtin.name, builtin.type, true, "");
		}
	}
	for (const CommandTool& tool : kCommandTools)
		if (!findByName(tool.name))
			addTool(*this, tool.name, kExecuteTool, false, tool.command);
}

zt::message SrvTools::onAdd(Tool* tool, Tool*)
{
	if (tool->builtin && tool->type == kPaneloTool)
		return zt::failedMsg("");
	return accept();
}

void SrvTools::stop()
{
	byDevice_.clear();
	Tools::stop();
}

std::vector<ref<BaseObject>> SrvTools::toolsNaming(uint32_t id) const { return byDevice_.objectsWith(id); }

void removeToolsForDevice(const MapServices& maps, uint32_t id)
{
	auto* tools = dynamic_cast<SrvTools*>(maps.findMap(typeInterface(TypeIndex::Tool)->number()));
	if (!tools)
		return;
	for (ref<BaseObject>& tool : tools->toolsNaming(id))
		tools->removeObj(tool.get());
}
