// The Network Map Elements map of the server. Command 20 on an element
// answers its tooltip: for a device item the configuration's device tooltip
// template, evaluated for the device and expanded with its Device variables;
// for a network or submap item the Network or NetMap variables of its object;
// "Static: " and the name for a static item; empty for a link.
#pragma once

#include <list>

#include "common/maps/network_maps.h"
#include "server/labels/label_template.h"

// The tooltip of the element OBJ_ID (policy 512); the reply's OBJ_NAME.
constexpr uint32_t kElementTooltipCommand = 20;

class SrvNetworkMapElements : public NetworkMapElements {
public:
	// Command 20 needs bit 512.
	SrvNetworkMapElements();

	// Elements are taken as given; their placement on the map is the
	// network map rules' business.
	zt::message onAdd(NetworkMapElement*, NetworkMapElement*) override { return accept(); }
	// Command 20: an unknown element is ERR_NOT_FOUND; others go the standard way.
	zt::message handleCmd(const zt::message& request) override;
	// Tooltips still being evaluated for the departed connection are dropped.
	void cmdDisconnected(const zt::Path& departed) override;
	void stop() override;

	size_t pendingTooltips() const { return pending_.size(); }

private:
	// A tooltip being evaluated: the request it answers and its template.
	struct PendingTooltip {
		zt::message request;
		ref<LabelTemplate> label;
	};
	zt::message deviceTooltip(const zt::message& request, uint32_t deviceId);
	std::list<PendingTooltip> pending_;
};
