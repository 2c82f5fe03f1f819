// The sweep of a run's range and the filtering of its answers.
#include "server/discovery/sweep_phase.h"

#include <arpa/inet.h>

#include "platform/courier/errors.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_run.h"
#include "server/discovery/run_maps.h"
#include "server/discovery/run_status.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/scan_sweep.h"

SweepPhase::SweepPhase(DiscoverInfoWork& run, Hooks hooks) : run_(run), hooks_(std::move(hooks)) {}

SweepPhase::~SweepPhase() = default;

// Builds a sweep that waits for begin(), replacing an earlier one. The handlers hold this, so the
// phase must outlive the sweep it owns.
void SweepPhase::prepare(uint32_t effectiveMode)
{
	ended_ = false;
	ScanSweep::Handlers handlers;
	handlers.echo = [this](uint32_t address, const zt::message& reply) { onEcho(address, reply); };
	handlers.probed = [this](uint32_t address, const ProbeResult& result) {
		if (result.ok)
			hooks_.answered(address);
	};
	handlers.ended = [this] {
		// Set before the hook, which leads through onSweepEnded to the neighbours phase;
		// examinationSettled would otherwise still find the sweep running.
		ended_ = true;
		hooks_.ended();
	};
	SrvDiscoverInfos* infos = run_.infos;
	sweep_ = std::make_unique<ScanSweep>(ScanSweep::Range{ntohl(run_.network.first), ntohl(run_.network.second)},
		effectiveMode == kScanByPing ? ScanSweep::Mode::Fast : ScanSweep::Mode::Reliable, run_.agentId(),
		runMap(infos, TypeIndex::Probe), run_.probeIDs, std::move(handlers), infos ? &infos->services() : nullptr);
}

void SweepPhase::begin()
{
	if (sweep_)
		sweep_->start();
}

// Destroys the sweep; begin and showPosition then do nothing until prepare makes another.
void SweepPhase::stop() { sweep_.reset(); }

void SweepPhase::showPosition(RunPosition& position) const
{
	if (!sweep_)
		return;
	position.pass = sweep_->pass();
	position.nextAddress = uint32_t(position.first + sweep_->offset());
}

// An echo counts only when it succeeded for the address asked.
void SweepPhase::onEcho(uint32_t address, const zt::message& reply)
{
	if (zt::isError(reply) || !reply.get<std::string>(probebus::kPingFailure).empty())
		return;
	// The address asked is the default, so a reply that names no target passes; one that names
	// another address is dropped.
	if (ntohl(reply.get<zt::Be32>(probebus::kPingTarget, zt::Be32{htonl(address)}).value) != address)
		return;
	hooks_.answered(address);
}
