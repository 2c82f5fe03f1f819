// DiscoverInfoWork: a Discover Info as the server runs it. A run goes
// through five phases, each an object of its own beside this file: the
// sweep finds which addresses of the range answer (SweepPhase), each of
// them is examined (ExaminePhase), the neighbours the found nodes know are
// read (NeighboursPhase), the run's network is split into its layer-2
// segments (SegmentPhase), and the found devices are put on the map
// (PlacePhase). The run holds only what they share: the discovery's
// settings (it is the Discover Info), its maps and bus hooks, and what it
// has learnt; it sequences the phases and lives its own life of start,
// stop, schedule and status.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/schema/map_types.h"
#include "platform/courier/runner.h"
#include "server/discovery/discover_node.h"
#include "server/discovery/run_results.h"

class BlackListWatch;
class DiscoveryGroup;
class ExaminePhase;
class NeighboursPhase;
class PlacePhase;
class SegmentPhase;
class SrvDiscoverInfos;
class SweepPhase;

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
	// Whom the run's requests go through, for its start line: "this server"
	// (agent 0 or none), "agent NAME (device #N)", or "agent #N (no such
	// device)".
	std::string agentText() const;
	// The discovery leaves its map: no run, no schedule, nothing held.
	void retire();
	// Reported to clients, not stored.
	void reportChanged();

	bool running() const;

	// Queues, in the run's group, a discovery of the network (network order)
	// behind a router, whose gateway is given; router: the found node whose
	// tunnel leads there, interface: its interface index. Nothing without
	// hops or a group, for a network queued before, or one larger than the
	// configuration allows.
	void discoverHop(uint32_t network, uint32_t mask, uint32_t gateway, ref<DiscoverNode> router, uint32_t interface);

	// What the run has learnt so far; its phases add to it.
	RunResults& results() { return results_; }
	const RunResults& results() const { return results_; }
	const std::vector<ref<DiscoverNode>>& foundNodes() const { return results_.found; }
	const std::vector<ref<DiscoverNode>>& bridgeNodes() const { return results_.bridges; }
	const std::map<std::string, uint32_t>& macs() const { return results_.macs; }
	uint32_t actualNetwork() const { return results_.network; }
	uint32_t actualMask() const { return results_.mask; }
	uint32_t gatewayAddress() const { return results_.gateway; }

	SrvDiscoverInfos* infos;
	ref<NetworkMap> map;        // the map named by netMapID
	ref<DiscoveryGroup> group;  // none outside a group

private:
	void watchBlackList();

	// --- the phases in sequence (run_phases.cpp) ---
	void makePhases();
	bool blackListed(uint32_t address) const;
	// The sweep is over and no node is examined or probed.
	bool examinationSettled() const;
	void onSweepEnded();
	// Once the neighbours' tables are in: segments, placing, and the end of the run.
	void segmentAndPlace();
	void resetPhases();
	void endPhases();
	// The run is over: stopped and reported; a single-time discovery shows
	// what it found until its map's next discovery.
	void finishRun();

	uint32_t startSeconds_ = 0;  // wall seconds of the run's start; 0 when idle
	uint32_t effectiveMode_ = BADID;
	std::unique_ptr<BlackListWatch> blackListWatch_;
	zt::Timer scheduleTimer_;
	zt::Timer statusTimer_;
	zt::Timer segmentTimer_;
	RunResults results_;
	std::unique_ptr<SweepPhase> sweep_;
	std::unique_ptr<ExaminePhase> examine_;
	std::unique_ptr<NeighboursPhase> neighbours_;
	std::unique_ptr<SegmentPhase> segment_;
	std::unique_ptr<PlacePhase> place_;
};
