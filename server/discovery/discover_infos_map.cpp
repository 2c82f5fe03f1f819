// The Discover Infos map's hooks and the Network Maps' discovery commands.
#include "server/discovery/discover_infos_map.h"

#include <arpa/inet.h>

#include <vector>

#include "base/schema/type_numbers.h"
#include "platform/courier/errors.h"
#include "server/discovery/discovery_group.h"
#include "server/discovery/discovery_run.h"

namespace {

// The unchecked cast relies on newObject and discover creating nothing but DiscoverInfoWork for
// this map.
DiscoverInfoWork* asDiscoverInfoWork(DiscoverInfo* info) { return static_cast<DiscoverInfoWork*>(info); }

}  // namespace

SrvDiscoverInfos::SrvDiscoverInfos() : blackLists_(routerBlackList(addressListFd())) {}

SrvDiscoverInfos::~SrvDiscoverInfos() = default;

DiscoveryTables& SrvDiscoverInfos::tables()
{
	// Made at first use rather than in the constructor, so tables given to setTables beforehand
	// are kept and the refresher's are not built.
	if (!tables_)
		tables_ = refresherTables(services());
	return *tables_;
}

BaseObject* SrvDiscoverInfos::newObject() { return new DiscoverInfoWork(this); }

// Looks the map up by netMapID and stores a counted reference in the run, which keeps the map
// object alive for as long as the run holds it. Loading and adding both pass through here, so a
// discovery naming a map that does not exist is refused.
zt::message SrvDiscoverInfos::holdMap(DiscoverInfo* info)
{
	AMsgMap* netMaps = services().findMap(typeInterface(TypeIndex::NetworkMap)->number());
	auto* map = netMaps ? static_cast<NetworkMap*>(netMaps->find(info->netMapID)) : nullptr;
	if (!map)
		return zt::failedMsg(kUnknownMapText);
	asDiscoverInfoWork(info)->map = ref<NetworkMap>(map);
	return accept();
}

zt::message SrvDiscoverInfos::onLoad(DiscoverInfo* info)
{
	zt::message refused = holdMap(info);
	if (zt::isError(refused))
		return refused;
	if (info->enabled)
		asDiscoverInfoWork(info)->scheduleNext(true);
	return accept();
}

zt::message SrvDiscoverInfos::onAdd(DiscoverInfo* info, DiscoverInfo*) { return holdMap(info); }

// Started once in the map, so that its status reaches the clients.
void SrvDiscoverInfos::onAdded(DiscoverInfo* info)
{
	if (info->enabled)
		asDiscoverInfoWork(info)->start();
}

zt::message SrvDiscoverInfos::onSet(DiscoverInfo* savedCopy, DiscoverInfo* info, DiscoverInfo*)
{
	if (info->singleTime)
		return zt::failedMsg(kDynamicDiscoveryText);
	DiscoverInfoWork* run = asDiscoverInfoWork(info);
	// Only a change of enabled starts or stops the run. A new interval on a discovery that stays
	// enabled just re-arms it, and on a disabled one it has no effect until the next start.
	if (savedCopy->enabled && !info->enabled)
		run->stop();
	else if (!savedCopy->enabled && info->enabled)
		run->start();
	else if (info->enabled && savedCopy->interval != info->interval)
		run->scheduleNext(false);
	run->reportChanged();
	return accept();
}

zt::message SrvDiscoverInfos::onCommand(DiscoverInfo* info, uint32_t command, const zt::message& request)
{
	DiscoverInfoWork* run = asDiscoverInfoWork(info);
	switch (command) {
	case kDiscoverCommandStart:
		run->start();
		return accept();
	case kDiscoverCommandStop:
		run->stop();
		run->reportChanged();
		return accept();
	default:
		return DiscoverInfos::onCommand(info, command, request);
	}
}

void SrvDiscoverInfos::onRemoved(DiscoverInfo* info) { asDiscoverInfoWork(info)->retire(); }

void SrvDiscoverInfos::stop()
{
	// The runs are collected as counted references first, so that the walk over the map is
	// finished before any of them is stopped and none is destroyed halfway.
	std::vector<ref<DiscoverInfoWork>> runs;
	for (BaseObject* o = next(nullptr); o; o = next(o))
		runs.emplace_back(static_cast<DiscoverInfoWork*>(o));
	// All groups drop their waiting runs before the first run is retired, so none is left waiting
	// to follow a run that ends.
	for (const ref<DiscoverInfoWork>& run : runs)
		if (run->group)
			run->group->dropWaiting();
	for (const ref<DiscoverInfoWork>& run : runs)
		run->retire();
	DiscoverInfos::stop();
}

// Turns one request into several runs: asked is only the template that each run is copied from and
// does not enter the map itself. Four addresses in scanNetworks make two runs, three are refused.
zt::message SrvDiscoverInfos::discover(NetworkMap& map, const zt::message& request)
{
	ref<DiscoverInfo> asked(new DiscoverInfo);
	asked->load(request, MASK_CLIENT);
	// An id sent by the client must not reach the runs copied from the template.
	asked->id = BADID;
	// A list that is not whole (first, last) pairs would start nothing, or
	// drop its last address, and still be answered as done.
	const std::vector<uint32_t>& ranges = asked->scanNetworks;
	if (ranges.empty() || ranges.size() % 2 != 0)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "scanNetworks must hold (first, last) address pairs");
	// The map's last single-time runs have been shown long enough.
	removeSingleTime(map, true);
	// One group is shared by all ranges of the request, so maxSimultaneous is given once for the
	// whole request and not per range.
	ref<DiscoveryGroup> group;
	if (asked->hops != 0)
		group = ref<DiscoveryGroup>(new DiscoveryGroup(*this, ref<NetworkMap>(&map), asked->maxSimultaneous));
	for (size_t i = 0; i < ranges.size(); i += 2) {
		ref<DiscoverInfoWork> run(new DiscoverInfoWork(this));
		run->copyFrom(*asked);
		run->enabled = true;
		run->singleTime = !asked->addToAuto;
		run->netMapID = map.id;
		run->network = IpRange{ranges[i], ranges[i + 1]};
		run->map = ref<NetworkMap>(&map);
		// Grouped runs are left to the group to start; without a group each run enters the map and
		// starts right here.
		if (group) {
			run->group = group;
			group->enqueue(run.get());
		} else {
			add(run.get());
			run->start();
		}
	}
	return accept();
}

zt::message SrvDiscoverInfos::stopDiscovering(const NetworkMap& map)
{
	removeSingleTime(map, false);
	return accept();
}

void SrvDiscoverInfos::removeSingleTime(const NetworkMap& map, bool endedOnly)
{
	// Collected first, because removing an entry during the walk would take away the object that
	// next continues from. The references also keep each run alive for retire after the map has
	// let it go.
	std::vector<ref<DiscoverInfoWork>> leaving;
	for (BaseObject* o = next(nullptr); o; o = next(o)) {
		auto* run = static_cast<DiscoverInfoWork*>(o);
		// With endedOnly, a run that is still scanning stays; without it, scanning runs leave too.
		if (run->netMapID == map.id && run->singleTime && !(endedOnly && run->scanning))
			leaving.emplace_back(run);
	}
	for (const ref<DiscoverInfoWork>& run : leaving) {
		removeObj(run.get());
		run->retire();
	}
}

zt::message DiscoveringNetMaps::onCommand(NetworkMap* map, uint32_t command, const zt::message& request)
{
	if (command != kDiscoverCommandStart && command != kDiscoverCommandStop)
		return SrvNetMaps::onCommand(map, command, request);
	// The lookup may find no map, or one of another class; both give a null pointer and the
	// refusal below.
	auto* infos = dynamic_cast<SrvDiscoverInfos*>(services().findMap(typeInterface(TypeIndex::DiscoverInfo)->number()));
	if (!infos)
		return refuseText("no discoveries");
	return command == kDiscoverCommandStart ? infos->discover(*map, request) : infos->stopDiscovering(*map);
}

zt::message DiscoveringNetMaps::onSet(NetworkMap* savedCopy, NetworkMap* map, NetworkMap* successor)
{
	// The base rules decide first; when they refuse the change, no status text is touched.
	zt::message reply = SrvNetMaps::onSet(savedCopy, map, successor);
	if (zt::getError(reply))
		return reply;
	if (AMsgMap* infos = services().findMap(typeInterface(TypeIndex::DiscoverInfo)->number()))
		for (BaseObject* o = infos->next(nullptr); o; o = infos->next(o))
			if (auto* run = dynamic_cast<DiscoverInfoWork*>(o); run && run->netMapID == map->id && run->scanning)
				run->updateScanStatus();
	return reply;
}

// Each call builds a new map and keeps no pointer to it here.
AMsgMap* makeDiscoveryMap(uint32_t typeNumber)
{
	if (typeNumber == typeNumberOf(TypeIndex::NetworkMap))
		return new DiscoveringNetMaps;
	if (typeNumber == typeNumberOf(TypeIndex::DiscoverInfo))
		return new SrvDiscoverInfos;
	return nullptr;
}
