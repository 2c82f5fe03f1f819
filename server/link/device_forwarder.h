// DeviceForwarder, handler 78: a message to [103, 78, device id, path...]
// goes on to path on that managed router over its management link, and the
// router's answers come back to the sender. Probes through an agent router
// travel this way ([103, 78, agent, 104 or 22 or 34, ...]).
#pragma once

#include <functional>

#include "server/link/router_handlers.h"

class DeviceLinks;

class DeviceForwarder : public RouterPeerHandler {
public:
	// links: the Devices map's links (none while there is no map).
	explicit DeviceForwarder(std::function<DeviceLinks*()> links = {}) : links_(std::move(links)) {}
	~DeviceForwarder() override;

	zt::message handleCmd(const zt::message& request) override;
	zt::message handleBrkpath(const zt::message& request) override;

private:
	std::function<DeviceLinks*()> links_;
	DeviceLinks* wired_ = nullptr;  // the links whose answers come back through this handler
};
