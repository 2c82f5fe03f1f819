// Remote Actions as the server posts them: each one is added to the Remote
// Actions map, where subscribed clients see it and carry it out, and leaves
// the map again kRemoteActionLifetimeMs later.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "base/schema/rule_types.h"
#include "platform/courier/runner.h"

struct MapServices;

class RemoteActionPoster {
public:
	explicit RemoteActionPoster(const MapServices& maps) : maps_(maps) {}
	// Pending removals are dropped with the poster; the actions stay.
	~RemoteActionPoster() = default;
	RemoteActionPoster(const RemoteActionPoster&) = delete;
	RemoteActionPoster& operator=(const RemoteActionPoster&) = delete;

	// Adds action to the map (nothing without one) and arms its removal; its id, BADID for none.
	uint32_t post(ref<RemoteAction> action);
	// Actions still waiting for their removal.
	size_t waiting() const { return expiries_.size(); }

private:
	void expire(uint32_t id);

	const MapServices& maps_;
	std::map<uint32_t, std::unique_ptr<zt::Timer>> expiries_;  // by action id
};
