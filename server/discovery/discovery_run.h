// DiscoverInfoWork: a Discover Info as the server runs it. A run sweeps its
// range, examines every address that answers, reads the neighbours of what
// it found, then segments and places the result on its network map. This
// header is the run's life: start, stop, schedule and status; the phases
// after the sweep are in the files beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "base/schema/map_types.h"
#include "platform/courier/runner.h"

class AMsgMap;
class BlackListWatch;
class DiscoveryGroup;
class ScanSweep;
class SrvDiscoverInfos;

class DiscoverInfoWork : public DiscoverInfo {
public:
	// infos: the map the run belongs to (none in a bare copy).
	explicit DiscoverInfoWork(SrvDiscoverInfos* infos = nullptr);
	~DiscoverInfoWork() override;

	// A new run (a run going on is stopped first).
	void start();
	// Ends a run going on; the caller reports the change. The schedule and
	// the black-list watcher survive.
	void stop();
	// Arms the next periodic run interval seconds from now, or after a random
	// part of it; a single-time discovery is never rescheduled.
	void scheduleNext(bool randomised);
	// scanString and scanProgress anew, reported; again in a second.
	void updateScanStatus();
	// mode, or probing of every service when the run must not ping (an ICMP
	// probe is among the probes left out).
	uint32_t effectiveMode();
	uint64_t estimatedSeconds();
	// agentID, or the configuration's agent for BADID.
	uint32_t agentId() const;
	// The discovery leaves its map: no run, no schedule, nothing held.
	void retire();
	// Reported to clients, not stored.
	void reportChanged();

	bool running() const { return startSeconds_ != 0 || sweep_ != nullptr; }

	SrvDiscoverInfos* infos;
	ref<NetworkMap> map;           // the map named by netMapID
	ref<DiscoveryGroup> group;     // none outside a group

private:
	void onEcho(uint32_t address, const zt::message& reply);
	void onSweepEnded();
	void watchBlackList();

	// --- the phases after the sweep (run_phases.cpp) ---
	void initPhases();
	void resetPhases();
	void endPhases();
	size_t foundCount() const;
	// Per-address discovery of one answering address (host order).
	void discoverFurther(uint32_t address);
	// The phase after the per-address discovery; nothing until it is due.
	void discoverArp();
	void segmentize();
	// The run is over: stopped, reported, and a single-time discovery leaves.
	void finishRun();

	uint32_t startSeconds_ = 0;  // wall seconds of the run's start; 0 when idle
	uint32_t effectiveMode_ = BADID;
	bool scanFinished_ = false;
	std::unique_ptr<ScanSweep> sweep_;
	std::unique_ptr<BlackListWatch> blackListWatch_;
	zt::Timer scheduleTimer_;
	zt::Timer statusTimer_;
	std::set<uint32_t> processed_;  // host order, handed to per-address discovery in this run
	zt::Timer segmentTimer_;
};
