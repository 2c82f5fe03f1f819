// Services of the monitoring engine that the map rules call, as small
// interfaces the server installs; with none installed each call does nothing,
// so the maps work alone in tests. Install pointers are not owned.
#pragma once

#include <cstdint>

// The outage history of the services (the outage handler).
class OutageKeeper {
public:
	virtual ~OutageKeeper() = default;
	// Drops what is kept in memory about the service's open outage.
	virtual void forgetService(uint32_t serviceId) = 0;
};
void setOutageKeeper(OutageKeeper* keeper);
// Default: nothing.
void forgetServiceOutages(uint32_t serviceId);
