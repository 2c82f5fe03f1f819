// The Network Map Elements map of the server: besides the registrations of
// the common class, command 20 on a device item answers the element's
// tooltip, the configuration's device tooltip template evaluated for the
// device and expanded with its Device variables.
#pragma once

#include <list>

#include "common/maps/network_map_elements.h"
#include "server/labels/label_template.h"

class SrvNetworkMapElements : public NetworkMapElements {
public:
	// Elements are taken as given; their placement on the map is the
	// network map rules' business.
	zt::message onAdd(NetworkMapElement*, NetworkMapElement*) override { return accept(); }
	zt::message handleCmd(const zt::message& request) override;
	void cmdDisconnected(const zt::Path& departed) override;
	void stop() override;

private:
	// A tooltip being evaluated: the request it answers and its template.
	struct PendingTooltip {
		zt::message request;
		ref<LabelTemplate> label;
	};
	zt::message deviceTooltip(const zt::message& request, uint32_t deviceId);
	std::list<PendingTooltip> pending_;
};
