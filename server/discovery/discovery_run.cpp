// The life of a discovery run: start, stop, the periodic schedule and the
// status text that counts down while the run goes.
#include "server/discovery/discovery_run.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>

#include "base/convert/address_convertors.h"
#include "base/convert/time_convertors.h"
#include "base/object/check.h"
#include "base/schema/device_types.h"
#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "server/discovery/black_list.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_group.h"
#include "server/discovery/examine_phase.h"
#include "server/discovery/neighbours_phase.h"
#include "server/discovery/place_phase.h"
#include "server/discovery/run_maps.h"
#include "server/discovery/run_status.h"
#include "server/discovery/segment_phase.h"
#include "server/discovery/sweep_phase.h"
#include "server/monitor/monitor_hooks.h"
#include "server/monitor/probe_kinds.h"
#include "server/rules/config_rules.h"

namespace {

// Carries one discovery from start to stop and on to its next periodic run. start ends any earlier
// run, settles the scan mode, prepares the sweep and shows a first status before sweeping begins.
// Two timers work apart: the status timer re-arms itself each second while scanning, and the
// schedule timer outlives stop and may call start again. A nonzero startSeconds_ or a going sweep
// marks the run as active.
constexpr std::chrono::milliseconds kStatusPeriod{1000};

}  // namespace

DiscoverInfoWork::DiscoverInfoWork(SrvDiscoverInfos* infos) : infos(infos)
{
	scheduleTimer_.setCallback([this] {
		// A run due while the last one is still going is put off by a whole interval. A disabled
		// discovery neither starts nor re-arms here.
		if (running())
			scheduleNext(false);  // a long run is not disturbed
		else if (enabled)
			start();
	});
	statusTimer_.setCallback([this] { updateScanStatus(); });
	makePhases();
}

DiscoverInfoWork::~DiscoverInfoWork() { retire(); }

bool DiscoverInfoWork::running() const { return startSeconds_ != 0 || sweep_->going(); }

void DiscoverInfoWork::start()
{
	stop();
	zt::logInfo({},
		objectPrefix(this) + "start scan " + ipToText(network.first) + "-" + ipToText(network.second) + " through " +
			agentText());
	scanning = true;
	// At least 1, because 0 stands for idle in running().
	startSeconds_ = std::max<uint32_t>(nowSeconds(), 1);
	// Settled once per run; the status text and the estimate then use this value instead of
	// deciding again.
	effectiveMode_ = effectiveMode();
	resetPhases();
	sweep_->prepare(effectiveMode_);
	updateScanStatus();
	sweep_->begin();
	// With a black list the schedule is armed by the list's answer instead.
	if (!blackList.empty())
		watchBlackList();
	else
		scheduleNext(false);
	reportChanged();
}

void DiscoverInfoWork::stop()
{
	if (!running())
		return;
	zt::logDebug({}, objectPrefix(this) + "do stop");
	statusTimer_.stop();
	sweep_->stop();
	endPhases();
	startSeconds_ = 0;
	scanning = false;
	scanString.clear();
	scanProgress = 100;
	// Comes last because it may start another member at once; by then this run is already idle.
	// The early return above keeps a stopped run from giving up its place twice.
	if (group)
		group->memberStopped();
}

void DiscoverInfoWork::scheduleNext(bool randomised)
{
	scheduleTimer_.stop();
	if (singleTime)
		return;
	// 64 bits: a long interval times 255 must not wrap.
	uint64_t delay = interval;
	// Takes 0 to 255 256ths of the interval: 3600 seconds with a low byte of 128 gives 1800, and
	// with 255 gives 3585.
	if (randomised)
		delay = (delay * (monitorOf(infos).random() & 255)) >> 8;
	nextScan = uint32_t(nowSeconds() + delay);
	reportChanged();
	scheduleTimer_.start(std::chrono::milliseconds(delay * 1000));
}

void DiscoverInfoWork::updateScanStatus()
{
	RunPosition position;
	position.scanning = scanning;
	// The range is kept in network order; the position wants host order, in which addresses can be
	// counted.
	position.first = ntohl(network.first);
	position.last = ntohl(network.second);
	sweep_->showPosition(position);
	scanString = runStatusText(position, effectiveMode_ == BADID ? effectiveMode() : effectiveMode_);
	scanProgress = scanning ? runProgress(estimatedSeconds(), startSeconds_, nowSeconds()) : 100;
	reportChanged();
	if (scanning)
		statusTimer_.start(kStatusPeriod);
}

uint32_t DiscoverInfoWork::effectiveMode()
{
	if (mode != kScanByPing)
		return mode;
	AMsgMap* probes = runMap(infos, TypeIndex::Probe);
	// One ICMP probe in the list is enough to turn pinging into probing each service. Ids that no
	// longer name a probe are passed over.
	for (uint32_t probeId : probeIDs) {
		const auto* probe = probes ? static_cast<const Probe*>(probes->find(probeId)) : nullptr;
		if (probe && probe->typeID == PROBE_ICMP)
			return kScanEachService;
	}
	return kScanByPing;
}

uint64_t DiscoverInfoWork::estimatedSeconds()
{
	if (effectiveMode_ == BADID)
		effectiveMode_ = effectiveMode();
	return estimatedRunSeconds(ntohl(network.first), ntohl(network.second), effectiveMode_);
}

uint32_t DiscoverInfoWork::agentId() const
{
	// Without a map there is no configuration to consult, so BADID is handed back as it is.
	if (agentID != BADID || !infos)
		return agentID;
	const ServerConfiguration* config = serverConfig(infos->services());
	return config ? config->agentID : 0;
}

std::string DiscoverInfoWork::agentText() const
{
	uint32_t agent = agentId();
	// Requests through agent 0 (and BADID) are the server's own.
	if (agent == 0 || agent == BADID)
		return "this server";
	AMsgMap* devices = infos ? runMap(infos, TypeIndex::Device) : nullptr;
	const BaseObject* device = devices ? devices->find(agent) : nullptr;
	if (!device)
		return "agent #" + std::to_string(agent) + " (no such device)";
	return "agent " + device->name + " (device #" + std::to_string(agent) + ")";
}

void DiscoverInfoWork::retire()
{
	// Must precede the release of group, which stop still has to tell. stop leaves the schedule
	// and the black-list watch alone, so they are ended separately below.
	stop();
	scheduleTimer_.stop();
	statusTimer_.stop();
	blackListWatch_.reset();
	nextScan = BADID;
	map.reset();
	group.reset();
}

void DiscoverInfoWork::reportChanged()
{
	// Only the object the map really holds under this id is announced, not a bare copy or one
	// already taken out.
	if (infos && id != BADID && infos->find(id) == this)
		infos->objectChanged(this, false);
}

// Every answer re-arms the schedule: the list may have changed what the next run skips.
void DiscoverInfoWork::watchBlackList()
{
	if (!infos)
		return;
	blackListWatch_ = infos->blackLists().watch(blackList, [this] { scheduleNext(false); });
}
