// The phases of a run after its sweep begin and end here: what a run clears
// when it starts, what it lets go when it stops, and its last step.
#include <arpa/inet.h>

#include <chrono>

#include "base/convert/address_convertors.h"
#include "base/object/check.h"
#include "platform/courier/lstream.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_run.h"

void DiscoverInfoWork::initPhases()
{
	segmentTimer_.setCallback([this] { segmentize(); });
}

void DiscoverInfoWork::resetPhases()
{
	scanFinished_ = arpRequested_ = arpFollowed_ = bridgeRequested_ = false;
	processed_.clear();
}

void DiscoverInfoWork::endPhases()
{
	segmentTimer_.stop();
	processed_.clear();
	for (auto* pending : {&examined_, &arpPending_, &bridgePending_}) {
		for (auto& [address, node] : *pending)
			cancelRequests(*node);
		pending->clear();
	}
	for (const ref<DiscoverNode>& node : found_)
		cancelRequests(*node);
	forgetDeviceJobs();
	linkNodesWithoutNetwork();
	for (const auto& [mac, address] : macs_)
		zt::logInfo({}, objectPrefix(this) + macToText(mac) + " " + ipToText(address));
	macs_.clear();
	withoutNetwork_.clear();
	found_.clear();
	bridgeNodes_.clear();
}

size_t DiscoverInfoWork::foundCount() const { return found_.size(); }

void DiscoverInfoWork::finishRun()
{
	ref<DiscoverInfoWork> keep(this);
	stop();
	reportChanged();
	if (singleTime && infos && infos->find(id) == this) {
		infos->removeObj(this);
		retire();
	}
}
