// SweepPhase: the first phase of a discovery run, finding which addresses
// of its range answer. It drives a ScanSweep in the run's effective mode:
// an echo reply from the very address asked, or a probe that succeeded,
// hands the address on for examination, and the sweep's end is reported.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/courier/message.h"

class DiscoverInfoWork;
class ScanSweep;
struct RunPosition;

class SweepPhase {
public:
	struct Hooks {
		std::function<void(uint32_t address)> answered;  // host order
		std::function<void()> ended;
	};
	SweepPhase(DiscoverInfoWork& run, Hooks hooks);
	~SweepPhase();

	// A sweep of the run's range in effectiveMode, ready; its first step
	// waits for begin() so that the run can show where it starts.
	void prepare(uint32_t effectiveMode);
	void begin();
	// Drops the sweep: nothing more is sent or reported.
	void stop();
	// A sweep is held (from prepare to stop, ended or not).
	bool going() const { return sweep_ != nullptr; }
	// The sweep of the latest run has ended.
	bool ended() const { return ended_; }
	// The pass and the next address, for the run's status.
	void showPosition(RunPosition& position) const;

private:
	void onEcho(uint32_t address, const zt::message& reply);

	DiscoverInfoWork& run_;
	Hooks hooks_;
	std::unique_ptr<ScanSweep> sweep_;
	bool ended_ = false;
};
