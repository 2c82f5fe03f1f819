// ScanSweep: the first phase of a discovery run, a sweep of an address
// range in timer steps. The fast mode sends ICMP echoes through the ping
// service (three passes); the reliable mode runs every probe not left out
// against each address (one pass). Pending requests and runners are capped;
// the sweep ends 3 s after its last step.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "server/monitor/probe_runner.h"

class AMap;
struct MapServices;

class ScanSweep {
public:
	enum class Mode : uint32_t { Fast = 0, Reliable = 1 };

	struct Range {
		uint32_t first = 0;  // host order, both ends included
		uint32_t last = 0;
	};
	struct Handlers {
		// An echo reply for address (host order).
		std::function<void(uint32_t address, const zt::message& reply)> echo;
		// A runner's result for address.
		std::function<void(uint32_t address, const ProbeResult& result)> probed;
		// 3 s after the last step.
		std::function<void()> ended;
	};

	static constexpr uint32_t kMaxPendingEchoes = 100;
	static constexpr uint32_t kMaxPendingRunners = 50;
	static constexpr uint32_t kEndDelayMs = 3000;

	// probes: the Probes map (reliable mode); skipped: probe ids left out;
	// services: the maps' services the echoes and runners go through (none:
	// nothing is sent).
	ScanSweep(Range range, Mode mode, uint32_t agentId, const AMap* probes, std::vector<uint32_t> skipped,
		Handlers handlers, const MapServices* services);
	~ScanSweep();
	ScanSweep(const ScanSweep&) = delete;
	ScanSweep& operator=(const ScanSweep&) = delete;

	// The first step; the rest follow on the step timer.
	void start() { step(); }
	size_t pending() const { return pending_.size(); }
	uint32_t pass() const { return pass_; }
	// Offset from the range's first address of the next address to be sent.
	uint64_t offset() const { return offset_; }

private:
	struct Entry {
		uint32_t address;
		ref<RefObject> request;   // fast mode
		ref<ProbeRunner> runner;  // reliable mode
	};
	void step();
	void send(uint32_t address);
	void add(Entry entry, uint32_t cap);
	void forget(const RefObject* request, const ProbeRunner* runner);

	Range range_;
	Mode mode_;
	uint32_t agentId_;
	const AMap* probes_;
	std::vector<uint32_t> skipped_;
	Handlers handlers_;
	const MapServices* services_;
	uint64_t offset_ = 0;  // from range_.first; 64-bit so the top address ends the range
	uint32_t pass_ = 0;
	std::list<Entry> pending_;  // oldest first
	zt::Timer stepTimer_;
	zt::Timer endTimer_;
};
