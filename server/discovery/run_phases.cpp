// The phases of a run after its sweep: per-address discovery, neighbours,
// segmentation and placement, and the end of the run.
#include <arpa/inet.h>

#include <chrono>

#include "base/convert/address_convertors.h"
#include "base/object/check.h"
#include "platform/courier/lstream.h"
#include "server/discovery/black_list.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_run.h"

void DiscoverInfoWork::initPhases()
{
	segmentTimer_.setCallback([this] { segmentize(); });
}

void DiscoverInfoWork::resetPhases()
{
	scanFinished_ = false;
	processed_.clear();
}

void DiscoverInfoWork::endPhases()
{
	segmentTimer_.stop();
	processed_.clear();
}

size_t DiscoverInfoWork::foundCount() const { return 0; }

void DiscoverInfoWork::discoverFurther(uint32_t address)
{
	zt::logInfo({}, objectPrefix(this) + "discover further " + ipToText(htonl(address)));
	if (!processed_.insert(address).second)
		return;
	if (blackListWatch_ && infos && infos->blackLists().holds(blackListWatch_->listId(), htonl(address))) {
		zt::logInfo({}, objectPrefix(this) + "skip black ip: " + ipToText(htonl(address)));
		return;
	}
}

void DiscoverInfoWork::discoverArp()
{
	if (!scanFinished_)
		return;
	segmentTimer_.start(std::chrono::milliseconds(0));
}

void DiscoverInfoWork::segmentize() { finishRun(); }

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
