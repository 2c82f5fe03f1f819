// Taking elements off the network maps when what they stand on goes: a
// removed map takes its elements and the submap elements that show it, a
// device or network removed directly takes the elements that draw it. Each element
// goes as a client's remove would take it, with the clean-up and
// after-remove rules of the Network Map Elements map.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/object/refobject.h"

class AMsgMap;
class BaseObject;
class NetworkMapElement;

// What the server's elements map tells without walking every element: the
// item elements that draw an item (ItemTypeEnum, id), in id order (the order
// of a walk of the map).
class ItemDrawings {
public:
	virtual std::vector<ref<BaseObject>> elementsDrawing(uint32_t itemType, uint32_t itemId) const = 0;

protected:
	~ItemDrawings() = default;
};

// Removes, with their rules, the elements for which chosen holds; an element
// that an earlier removal already took along is skipped.
void removeElementsWhere(AMsgMap& elements, const std::function<bool(const NetworkMapElement&)>& chosen);
// The elements of the map, and any element whose item is the map.
void removeElementsOfMap(AMsgMap& elements, uint32_t mapId);
// The device items that draw the device.
void removeElementsOfDevice(AMsgMap& elements, uint32_t deviceId);
// The network items that draw the network.
void removeElementsOfNetwork(AMsgMap& elements, uint32_t networkId);
