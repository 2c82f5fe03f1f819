// Removing map elements together with what they stand on.
#include "server/netmap/element_removal.h"

#include <vector>

#include "base/schema/map_types.h"
#include "common/msgmap/amsgmap.h"
#include "platform/courier/keys.h"
#include "server/netmap/element_placement.h"

namespace {

// Removes, with their rules, the elements in leaving; one that an earlier
// removal already took along is skipped.
void removeElements(AMsgMap& elements, const std::vector<ref<BaseObject>>& leaving)
{
	for (const ref<BaseObject>& element : leaving) {
		if (elements.find(element->id) != element.get())
			continue;
		// As a client's remove: its inverse then comes after those of what
		// it took along and before its device's, so that replaying them
		// (an undo, a copied map) brings the device back before the element.
		// It joins the undo step already open and opens none of its own.
		zt::message request;
		request.insert(zt::SYS_COMMAND, zt::CMD_REMOVEOBJ);
		request.insert(zt::OBJ_ID, element->id);
		request.insert(UNDO_RECORD_KEY, false);
		elements.cmdRemoveObj(request, element->id);
	}
}

}  // namespace

void removeElementsWhere(AMsgMap& elements, const std::function<bool(const NetworkMapElement&)>& chosen)
{
	std::vector<ref<BaseObject>> leaving;
	for (BaseObject* object = elements.next(nullptr); object; object = elements.next(object))
		if (chosen(*static_cast<NetworkMapElement*>(object)))
			leaving.emplace_back(object);
	removeElements(elements, leaving);
}

void removeElementsOfMap(AMsgMap& elements, uint32_t mapId)
{
	// Ids are unique across the store: an element whose item is the map is a
	// submap element on another map, whatever its kind says.
	removeElementsWhere(elements,
		[mapId](const NetworkMapElement& element) { return element.mapID == mapId || element.itemID == mapId; });
}

namespace {

void removeItemsOf(AMsgMap& elements, uint32_t itemType, uint32_t itemId)
{
	// The server's map knows them; a walk finds them in any other.
	if (auto* drawings = dynamic_cast<const ItemDrawings*>(&elements)) {
		removeElements(elements, drawings->elementsDrawing(itemType, itemId));
		return;
	}
	removeElementsWhere(elements, [itemType, itemId](const NetworkMapElement& element) {
		return element.type == kItemElement && element.itemType == itemType && element.itemID == itemId;
	});
}

}  // namespace

void removeElementsOfDevice(AMsgMap& elements, uint32_t deviceId) { removeItemsOf(elements, kDeviceItem, deviceId); }

void removeElementsOfNetwork(AMsgMap& elements, uint32_t networkId)
{
	removeItemsOf(elements, kNetworkItem, networkId);
}
