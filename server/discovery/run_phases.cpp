// How a run's phases follow each other: each answering address is
// examined; once the sweep is over and every examination has settled, the
// neighbours phase takes its steps; once its tables are in, the run
// segments, places and ends. Here too: what a run clears when it starts,
// what it lets go when it stops, and the queueing of hop discoveries.
#include <arpa/inet.h>

#include <chrono>

#include "base/convert/address_convertors.h"
#include "base/object/check.h"
#include "platform/courier/lstream.h"
#include "server/discovery/black_list.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_group.h"
#include "server/discovery/discovery_run.h"
#include "server/discovery/examine_phase.h"
#include "server/discovery/neighbours_phase.h"
#include "server/discovery/place_phase.h"
#include "server/discovery/segment_phase.h"
#include "server/discovery/sweep_phase.h"
#include "server/rules/config_rules.h"

void DiscoverInfoWork::makePhases()
{
	auto examine = [this](uint32_t address) { examine_->examine(address); };
	auto advance = [this] { neighbours_->advance(); };
	sweep_ = std::make_unique<SweepPhase>(*this, SweepPhase::Hooks{examine, [this] { onSweepEnded(); }});
	examine_ = std::make_unique<ExaminePhase>(*this,
		ExaminePhase::Hooks{[this](uint32_t address) { return blackListed(address); }, advance});
	neighbours_ = std::make_unique<NeighboursPhase>(*this,
		NeighboursPhase::Hooks{[this] { return examinationSettled(); }, examine,
			[this] { segmentTimer_.start(std::chrono::milliseconds(0)); }});
	segment_ = std::make_unique<SegmentPhase>(*this);
	place_ = std::make_unique<PlacePhase>(*this);
	segmentTimer_.setCallback([this] { segmentAndPlace(); });
}

bool DiscoverInfoWork::blackListed(uint32_t address) const
{
	return blackListWatch_ && infos && infos->blackLists().holds(blackListWatch_->listId(), address);
}

bool DiscoverInfoWork::examinationSettled() const { return sweep_->ended() && !examine_->busy(); }

void DiscoverInfoWork::onSweepEnded()
{
	zt::logDebug({}, objectPrefix(this) + "raw scan finished: " + std::to_string(results_.found.size()));
	neighbours_->advance();
}

void DiscoverInfoWork::segmentAndPlace()
{
	if (neighbours_->readingBridges())
		return;
	segment_->findActualNetwork();
	zt::logInfo({}, objectPrefix(this) + "discover over: " + std::to_string(results_.found.size()));
	if (ppp)
		segment_->followTunnels();
	if (layer2 && results_.network != 0)
		place_->place(segment_->segment());
	else
		place_->placeAll();
	place_->linkRouter();
	finishRun();
}

void DiscoverInfoWork::resetPhases()
{
	examine_->reset();
	neighbours_->reset();
}

void DiscoverInfoWork::endPhases()
{
	segmentTimer_.stop();
	examine_->end();
	neighbours_->end();
	for (const ref<DiscoverNode>& node : results_.found)
		node->cancelRequests();
	place_->end();
	for (const auto& [mac, address] : results_.macs)
		zt::logDebug({}, objectPrefix(this) + macToText(mac) + " " + ipToText(address));
	results_.clearFound();
}

void DiscoverInfoWork::finishRun()
{
	ref<DiscoverInfoWork> keep(this);
	size_t found = results_.found.size();  // the stop lets them go
	stop();
	// A single-time run has no next run to show: it stays in the map with
	// how it ended, having let go of its map and group, until the map's next
	// discovery or stop command takes it away. Removed at once, a client that
	// reads its progress every few seconds would last have seen it halfway.
	if (singleTime) {
		retire();
		scanString = "found " + std::to_string(found);
	}
	reportChanged();
}

void DiscoverInfoWork::discoverHop(uint32_t hopNetwork, uint32_t mask, uint32_t gateway, ref<DiscoverNode> router,
	uint32_t interface)
{
	if (hops == 0 || !group || !infos)
		return;
	uint32_t last = hopNetwork | ~mask;
	if (group->hasRange(hopNetwork, last))
		return;
	const ServerConfiguration* config = serverConfig(infos->services());
	uint32_t limitBits = (config ? config->discoverHopNetworkSizeLimit : 0) % 32;
	if (uint64_t(ntohl(last) - ntohl(hopNetwork)) > (uint64_t(1) << limitBits))
		return;
	ref<DiscoverInfoWork> hop(new DiscoverInfoWork(infos));
	hop->copyFrom(*this);
	hop->id = BADID;
	hop->scanNetworks.clear();
	hop->network = IpRange{hopNetwork, last};
	hop->enabled = true;
	hop->singleTime = true;
	hop->hops = hops - 1;
	hop->nextScan = BADID;
	hop->scanning = false;
	hop->scanString.clear();
	hop->map = map;
	hop->group = group;
	if (mask != 0xffffffff) {
		hop->results_.network = hopNetwork;
		hop->results_.mask = mask;
	}
	hop->results_.gateway = gateway;
	hop->results_.router = std::move(router);
	hop->results_.routerInterface = interface;
	group->enqueue(hop.get());
}
