// The devices drawn on the network maps: a device element counts its device
// on its map and lists the map and itself in the device; a change of the
// device's status moves the counts; a device element that leaves takes its
// count and entries back with it.
#pragma once

#include <cstdint>

#include "platform/courier/message.h"
#include "server/netmap/shown_devices.h"

class AMsgMap;
class Device;
class NetworkMap;
class NetworkMapElement;

constexpr const char* kNoNetMapText = "no netmap";

class MapDevices {
public:
	// elements: the Network Map Elements map, whose neighbours are the
	// Network Maps and Devices maps.
	explicit MapDevices(AMsgMap& elements) : elements_(elements) {}

	// Binds the element to its map and, for a device item, its device:
	// empty, or the refusal "no netmap".
	zt::message attach(NetworkMapElement& element);
	// Undoes what attach did for a device item that has left its map; the
	// device, when no element draws it any more, leaves too.
	void detach(const NetworkMapElement& element);
	// The element was set (before: its values until then): when it draws
	// another item or on another map now, the device it drew leaves its
	// lists and its map's count, and stays a device even when that was its
	// last drawing, and what it draws now is bound as attach binds it.
	// Empty, or the refusal "no netmap", before anything changed.
	zt::message redraw(const NetworkMapElement& before, NetworkMapElement& element);
	// The device an element drew lets go of its services, tools and links
	// to other devices when that element is its last drawing; a device
	// drawn elsewhere too, or already cleaned, is left as it is.
	void cleanDevice(const NetworkMapElement& element);
	// The device's elements count it with status from now on.
	void deviceStatusChanged(uint32_t deviceId, uint32_t status);
	// Whether the element counts a device on its map.
	bool draws(uint32_t elementId) const { return shown_.shows(elementId); }
	void clear() { shown_.clear(); }

private:
	NetworkMap* netMap(uint32_t id) const;
	// The element no longer draws its device: the map's count and the
	// device's lists give it back. The device, or none when it drew none.
	Device* unbind(const NetworkMapElement& element);
	void moveCount(uint32_t mapId, uint32_t from, uint32_t to);

	AMsgMap& elements_;
	ShownDevices shown_;
};
