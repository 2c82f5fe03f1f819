// The Network Map Elements map: the items and links drawn on the network maps.
// Besides the object commands it keeps, per connection, which elements a
// client has registered for with command 20; a connection's registrations
// end with it.
#pragma once

#include <list>

#include "base/schema/map_types.h"
#include "common/maps/map_table.h"

// Registers the requesting connection for the element OBJ_ID (policy 512).
constexpr uint32_t NETMAP_ELEMENTS_CMD_REGISTER = 20;

class NetworkMapElements : public RuledMap<NetworkMapElement> {
public:
	struct Registration {
		zt::Path connection;  // the request's SYS_SOURCE
		uint32_t elementId;
	};

	// Command 20 needs bit 512.
	NetworkMapElements();

	// Command 20 registers the requesting connection for the element OBJ_ID; others go the standard way.
	zt::message handleCmd(const zt::message& request) override;
	// Drops the departed connection's registrations, then the standard handling.
	void cmdDisconnected(const zt::Path& departed) override;
	void stop() override { registrations_.clear(); }

	const std::list<Registration>& registrations() const { return registrations_; }

private:
	std::list<Registration> registrations_;
};
