// The Network Map Elements map of the server. Command 20 on an element
// answers its tooltip: for a device item the configuration's device tooltip
// template, evaluated for the device and expanded with its Device variables;
// for a network or submap item the Network or NetMap variables of its object;
// "Static: " and the name for a static item; for a mastered link the link
// tooltip template, evaluated for its master device and the link; empty for
// a simple link.
#pragma once

#include <functional>
#include <list>
#include <unordered_map>

#include "common/maps/network_maps.h"
#include "server/labels/label_template.h"
#include "server/monitor/device_status_follower.h"
#include "server/netmap/element_labels.h"
#include "server/netmap/element_removal.h"
#include "server/netmap/item_spots.h"
#include "server/netmap/layout_grid.h"
#include "server/netmap/map_devices.h"
#include "server/rules/objects_by_key.h"

// The tooltip of the element OBJ_ID (policy 512); the reply's OBJ_NAME.
constexpr uint32_t kElementTooltipCommand = 20;

class SrvNetworkMapElements : public NetworkMapElements, public DeviceStatusFollower, public ItemDrawings {
public:
	// Command 20 needs bit 512.
	SrvNetworkMapElements();

	// An element needs its map; a device item counts its device there, and
	// the device's services learn the probe settings of its first map.
	zt::message onLoad(NetworkMapElement* element) override;
	// A second link between the same two elements is refused; otherwise as
	// a stored one, once moved off any item at exactly its spot.
	zt::message onAdd(NetworkMapElement* element, NetworkMapElement*) override;
	// An element that came without a position goes to a free place of the
	// grid; its label starts.
	void onAdded(NetworkMapElement* element) override;
	// The label starts anew from the changed element.
	zt::message onSet(NetworkMapElement* savedCopy, NetworkMapElement* element, NetworkMapElement* successor) override;
	// An item takes the links that end at it along; a device item lets its
	// device go of its services.
	zt::message onRemove(NetworkMapElement* element, NetworkMapElement*) override;
	// A link element removes its Link, a network item its Network; a device
	// item gives back its device's count and entries, and the device goes
	// when no other element draws it.
	void onRemoved(NetworkMapElement* element) override;
	// Command 20: an unknown element is ERR_NOT_FOUND; others go the standard way.
	zt::message handleCmd(const zt::message& request) override;
	// Tooltips still being evaluated for the departed connection are dropped.
	void cmdDisconnected(const zt::Path& departed) override;
	void stop() override;

	size_t pendingTooltips() const { return pending_.size(); }
	ElementLabels& labels() { return labels_; }
	// A link element whose Link leaves goes too, without the hooks that
	// would remove that Link again.
	void dropElement(uint32_t id);
	// Found in an index by item, so that a device or network that leaves
	// costs the same in a large store as in a small one.
	std::vector<ref<BaseObject>> elementsDrawing(uint32_t itemType, uint32_t itemId) const override;
	// The device is new to the Devices map: the elements that drew it before
	// it came (an undo, a client's order of adds) draw it now as those added
	// after it do: their maps count it and the device lists them (their
	// labels follow the Devices map on their own).
	void deviceArrived(uint32_t deviceId);
	// The Link is new to the Links map: the link elements that drew it
	// before it came are its elements now, as those added after it are.
	void linkArrived(uint32_t linkId);
	// The maps that draw the device count it with its new status.
	void deviceStatusChanged(uint32_t deviceId, uint32_t status) override
	{
		mapDevices_.deviceStatusChanged(deviceId, status);
	}

private:
	// A tooltip being evaluated: the request it answers and its template.
	struct PendingTooltip {
		zt::message request;
		ref<LabelTemplate> label;
	};
	zt::message deviceTooltip(const zt::message& request, uint32_t deviceId);
	zt::message linkTooltip(const zt::message& request, const NetworkMapElement& element);
	// Evaluates text for device and link (either may be none) from the main
	// loop's next turn, and answers request with finish of the evaluated text.
	LabelTemplate& startTooltip(const zt::message& request, const std::string& text, BaseObject* device,
		BaseObject* link, std::function<std::string(const std::string&)> finish);
	// The element draws its Link: the link polls at the element's pace.
	void bindLink(const NetworkMapElement& element);
	// The link elements of element's map that end at element, in id order.
	std::vector<ref<BaseObject>> linksEndingAt(const NetworkMapElement& element) const;
	// The Network that element draws leaves the Networks map.
	void removeNetworkOf(const NetworkMapElement& element);
	// The Link that element draws leaves the Links map.
	void removeLinkOf(const NetworkMapElement& element);
	std::list<PendingTooltip> pending_;
	MapDevices mapDevices_{*this};
	ElementLabels labels_;
	ObjectsByKey byItem_;                               // item elements by (itemType, itemID)
	ObjectsByKey byLinkFrom_, byLinkTo_;                // link elements by the elements they join
	ObjectsByKey byLink_;                               // link elements by their Link
	ItemSpots spots_{*this};                            // where the items sit, for placing new ones
	std::unordered_map<uint32_t, GridCursor> cursors_;  // by map id
};
