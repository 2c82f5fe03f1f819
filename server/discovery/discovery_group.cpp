// Queueing and starting the members of a discovery group.
#include "server/discovery/discovery_group.h"

#include <algorithm>

#include "common/maps/network_maps.h"
#include "server/discovery/discovery_run.h"

// Keeps at most limit_ discoveries running: enqueue launches or queues a member, and a run's stop
// calls memberStopped, which gives the free place to the longest waiting one.
DiscoveryGroup::DiscoveryGroup(DiscoverInfos& infos, ref<NetworkMap> map, uint32_t limit)
	: infos_(infos), map_(std::move(map)), limit_(limit)
{
}

DiscoveryGroup::~DiscoveryGroup() = default;

void DiscoveryGroup::enqueue(DiscoverInfoWork* member)
{
	// Noted even for a member that must wait, and kept after it ends.
	ranges_.push_back(member->network);
	if (running_ < limit_)
		launch(member);
	else
		waiting_.emplace_back(member);
}

void DiscoveryGroup::memberStopped()
{
	if (running_ > 0)
		running_--;
	if (waiting_.empty() || running_ >= limit_)
		return;
	ref<DiscoverInfoWork> next = waiting_.front();
	waiting_.pop_front();
	launch(next.get());
}

bool DiscoveryGroup::hasRange(uint32_t first, uint32_t last) const
{
	return std::find(ranges_.begin(), ranges_.end(), IpRange{first, last}) != ranges_.end();
}

void DiscoveryGroup::dropWaiting() { waiting_.clear(); }

void DiscoveryGroup::launch(DiscoverInfoWork* member)
{
	// Counted before start, so a run that ends inside start lowers a count that includes it.
	running_++;
	infos_.add(member);
	member->start();
}
