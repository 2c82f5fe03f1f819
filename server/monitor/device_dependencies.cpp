// Parent and child links of devices: the checks that keep them free of
// loops, the rebuild after parentIDs changed, and the clean-up of a device
// that leaves its map.
#include <algorithm>
#include <vector>

#include "common/maps/neighbour_maps.h"
#include "common/msgmap/amsgmap.h"
#include "platform/courier/errors.h"
#include "server/monitor/device_work.h"
#include "server/monitor/service_work.h"
#include "server/monitor/services_naming.h"
#include "server/monitor/tools_naming.h"

namespace {

bool holdsWork(const std::vector<ref<DeviceWork>>& list, const DeviceWork* device)
{
	return std::any_of(list.begin(), list.end(), [device](const ref<DeviceWork>& r) { return r.get() == device; });
}

void removeOne(std::vector<ref<DeviceWork>>& list, const DeviceWork* device)
{
	auto it = std::find_if(list.begin(), list.end(), [device](const ref<DeviceWork>& r) { return r.get() == device; });
	if (it != list.end())
		list.erase(it);
}

// Objects of map whose field (read by deviceOf) names deviceId, held.
template <class T, class F>
std::vector<ref<BaseObject>> objectsOfDevice(AMsgMap* map, uint32_t deviceId, F deviceOf)
{
	std::vector<ref<BaseObject>> found;
	for (BaseObject* o = map ? map->next(nullptr) : nullptr; o; o = map->next(o))
		if (deviceOf(static_cast<T*>(o)) == deviceId)
			found.emplace_back(o);
	return found;
}

}  // namespace

zt::message DeviceWork::checkParents(const std::vector<uint32_t>& oldParents)
{
	for (size_t i = 0; i < parentIDs.size(); i++) {
		if (parentIDs[i] == id)
			return zt::failedMsg(kDependencyLoopText);
		if (std::find(parentIDs.begin() + long(i) + 1, parentIDs.end(), parentIDs[i]) != parentIDs.end())
			return zt::failedMsg(kDuplicateParentsText);
	}
	// The agent chain ends at an id that names no device; the visited set
	// ends a loop that does not pass through this device.
	std::vector<uint32_t> visited;
	for (const Device* at = this; at;) {
		uint32_t agent = at->agentID;
		if (agent == id)
			return zt::failedMsg(kAgentLoopText);
		if (std::find(visited.begin(), visited.end(), agent) != visited.end())
			break;
		visited.push_back(agent);
		at = findDevice(agent);
	}
	for (uint32_t parentId : parentIDs)
		if (DeviceWork* parent = findDevice(parentId); parent && hasDescendant(parent))
			return zt::failedMsg(kDependencyLoopText);
	addChild(oldParents);
	return {};
}

void DeviceWork::addChild(const std::vector<uint32_t>& oldParents)
{
	ref<DeviceWork> keep(this);
	for (uint32_t parentId : oldParents) {
		DeviceWork* parent = findDevice(parentId);
		if (!parent)
			continue;
		if (!holdsWork(parent->children, this))
			parent->diagnose("no such child: " + describe());
		removeOne(parent->children, this);
	}
	parents.clear();
	parentsDown = 0;
	for (uint32_t parentId : parentIDs) {
		DeviceWork* parent = findDevice(parentId);
		if (!parent)
			continue;
		parents.emplace_back(parent);
		if (parent->countsAsDown())
			parentsDown++;
		if (holdsWork(parent->children, this))
			parent->diagnose("already have such child: " + describe());
		else
			parent->children.emplace_back(this);
	}
	updateReachability();
}

void DeviceWork::removeDependencies()
{
	ref<DeviceWork> keep(this);
	if (occasional_)
		occasional_->pendingProbes.clear();
	stopLookup();
	// Each tool and service goes with the change-log line its own remove
	// command would write: the client asked for the device's removal (or its
	// map's), not for theirs, and the log is where it learns they went too.
	if (AMsgMap* tools = neighbourMap(devicesMap, TypeIndex::Tool))
		for (ref<BaseObject>& tool : toolsNamingThis(tools)) {
			tools->logRemoved(*tool);
			tools->removeObj(tool.get());
			tools->afterRemove(tool.get());
		}
	if (AMsgMap* servicesOfMap = neighbourMap(devicesMap, TypeIndex::Service))
		for (ref<BaseObject>& object : servicesNamingThis(servicesOfMap)) {
			servicesOfMap->doRemove(object.get(), nullptr);
			servicesOfMap->logRemoved(*object);
			servicesOfMap->removeObj(object.get());
			if (auto* service = dynamic_cast<ServiceWork*>(object.get()))
				service->device.reset();
			servicesOfMap->afterRemove(object.get());
		}

	std::vector<uint32_t> kept = parentIDs;
	parentIDs.clear();
	addChild(kept);
	parentIDs = kept;

	std::vector<ref<DeviceWork>> dependants = children;
	for (ref<DeviceWork>& child : dependants) {
		if (!holdsWork(child->parents, this)) {
			child->diagnose("no such parent: " + describe());
			continue;
		}
		if (countsAsDown() && child->parentsDown > 0)
			child->parentsDown--;
		removeOne(child->parents, this);
		child->updateReachability();
	}
	children.clear();
	if (!parents.empty())
		diagnose("cleanup parents not empty");
	clearRuntime();
}

std::vector<ref<BaseObject>> DeviceWork::servicesNamingThis(AMsgMap* servicesOfMap) const
{
	// The server's Services map knows them; a walk finds them in any other.
	if (auto* naming = dynamic_cast<const ServicesNaming*>(servicesOfMap))
		return naming->servicesNaming(*this);
	return objectsOfDevice<Service>(servicesOfMap, id, [](const Service* s) { return s->deviceID; });
}

std::vector<ref<BaseObject>> DeviceWork::toolsNamingThis(AMsgMap* tools) const
{
	// The server's Tools map knows them; a walk finds them in any other.
	if (auto* naming = dynamic_cast<const ToolsNaming*>(tools))
		return naming->toolsNaming(id);
	return objectsOfDevice<Tool>(tools, id, [](const Tool* t) { return t->deviceID; });
}

void DeviceWork::clearRuntime()
{
	parents.clear();
	children.clear();
	std::vector<ref<ServiceWork>> attached;
	attached.swap(services);
	if (occasional_) {
		occasional_->pendingProbes.clear();
		occasional_->discoveryWaiters.clear();
	}
	stopLookup();
	detachReferrers();
}
