// Map look-ups of discovery runs.
#include "server/discovery/run_maps.h"

#include "base/object/check.h"
#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "server/discovery/discover_infos_map.h"
#include "server/netmap/element_placement.h"

AMsgMap* runMap(const SrvDiscoverInfos* infos, TypeIndex type)
{
	return infos ? infos->services().findMap(typeInterface(type)->number()) : nullptr;
}

bool addAsServer(AMsgMap& map, BaseObject* object)
{
	// The hooks see the object with its id, as in a client's add: what they
	// enter elsewhere (an element in its device, the device on its map) is
	// entered under the id the object keeps.
	if (object->id == BADID) {
		object->id = map.allocator().allocate();
		if (object->id == BADID) {
			zt::logWarning({}, objectPrefix(object) + "no free id");
			return false;
		}
	} else if (!map.allocator().allocate(object->id)) {
		zt::logWarning({}, objectPrefix(object) + "id already in use: " + std::to_string(object->id));
		return false;
	}
	zt::message refused = map.doAdd(object, nullptr);
	if (zt::isError(refused)) {
		zt::logWarning({}, objectPrefix(object) + zt::getErrorText(refused));
		map.allocator().free(object->id);
		object->id = BADID;
		return false;
	}
	map.add(object);
	map.afterAdd(object);
	return true;
}

std::vector<NetworkMapElement*> elementsOf(const AMsgMap& elements, uint32_t mapId, uint32_t type)
{
	std::vector<NetworkMapElement*> out;
	for (BaseObject* o = elements.next(nullptr); o; o = elements.next(o)) {
		auto* element = static_cast<NetworkMapElement*>(o);
		if (element->mapID == mapId && element->type == type)
			out.push_back(element);
	}
	return out;
}

std::vector<const NetworkMapElement*> deviceItems(const AMsgMap& elements, uint32_t deviceId)
{
	std::vector<const NetworkMapElement*> out;
	for (BaseObject* o = elements.next(nullptr); o; o = elements.next(o)) {
		const auto* element = static_cast<const NetworkMapElement*>(o);
		if (element->type == kItemElement && element->itemType == kDeviceItem && element->itemID == deviceId)
			out.push_back(element);
	}
	return out;
}
