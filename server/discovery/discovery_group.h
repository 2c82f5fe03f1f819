// DiscoveryGroup: discoveries started together (several ranges, or the
// networks that hop discovery finds behind routers) of which at most a set
// number run at once; the rest wait, outside the Discover Infos map, in the
// order they came.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "base/object/refobject.h"
#include "base/object/values.h"

class DiscoverInfoWork;
class DiscoverInfos;
class NetworkMap;

class DiscoveryGroup : public RefObject {
public:
	// limit: running members at most (0 lets every member wait for ever, as asked).
	DiscoveryGroup(DiscoverInfos& infos, ref<NetworkMap> map, uint32_t limit);
	~DiscoveryGroup() override;

	// Notes the member's range; starts it in the map when fewer than the limit run, else queues it.
	void enqueue(DiscoverInfoWork* member);
	// A member's run stopped: the first waiting member, if any, takes its place.
	void memberStopped();
	// Whether a member over exactly [first, last] (network order) was queued before.
	bool hasRange(uint32_t first, uint32_t last) const;
	// Lets go of the waiting members (server clean-up: they hold the group).
	void dropWaiting();

	uint32_t running() const { return running_; }
	size_t waiting() const { return waiting_.size(); }

private:
	void launch(DiscoverInfoWork* member);

	DiscoverInfos& infos_;
	ref<NetworkMap> map_;
	uint32_t limit_;
	std::vector<IpRange> ranges_;  // network order
	uint32_t running_ = 0;
	std::deque<ref<DiscoverInfoWork>> waiting_;
};
