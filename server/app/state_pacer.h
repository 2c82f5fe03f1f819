// StatePacer: how often a running job's progress reaches the subscribers of
// the settings record. A job may report progress for every row it reads; the
// record takes each text at once, yet a notification goes out at most once
// per interval, and the last text held back goes out when the job ends, so a
// subscriber's wake-ups depend on the job's duration, not on its size.
#pragma once

#include <chrono>
#include <cstdint>

// The shortest time between two progress notifications of one job.
constexpr std::chrono::milliseconds kStateNotifyInterval{100};

class StatePacer {
public:
	explicit StatePacer(std::chrono::milliseconds interval = kStateNotifyInterval) : interval_(interval) {}

	// A new state text: true when it is to be sent now (the first, or the
	// interval has passed since the last one sent), else it is held back.
	bool changed();
	// A state that is always sent went out (a job's start or end); call
	// takeHeld() before it, so that nothing held back is lost.
	void sent();
	// Whether a text was held back since the last one sent: true once, then
	// nothing is held. Sent before a state that is always sent and at a job's end.
	bool takeHeld();

private:
	std::chrono::milliseconds interval_;
	bool sentOnce_ = false;
	uint64_t lastSentMs_ = 0;  // zt::clock() monotonic milliseconds
	bool held_ = false;
};
