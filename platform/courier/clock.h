// The one clock source of a process: monotonic and wall time and
// uptime all come from here, and so do timer deadlines. Tests swap in a
// ManualClock and drive timers with advance().
#pragma once

#include <cstdint>
#include <string>

namespace zt {

class Clock {
public:
	virtual ~Clock() = default;
	virtual uint64_t monotonicMs() const = 0;   // milliseconds from an arbitrary start
	virtual int64_t wallMs() const = 0;         // milliseconds since 1970-01-01 UTC
	virtual int32_t uptimeSeconds() const = 0;  // seconds since boot
};

// The clock in force (the system clock unless a test set another).
Clock& clock();
// Makes c the clock in force; nullptr restores the system clock.
void setClock(Clock* c);

// Seconds since boot, signed 32-bit as the device keeps it.
int32_t getUptime();
// Seconds since 1970-01-01 UTC.
int64_t wallSeconds();

// A wall time in UTC with milliseconds: "2026-12-14T17:30:01.123Z" for logs,
// or "20261214T173001.123Z" for a file name.
enum class StampForm { Log, FileName };
std::string utcStamp(int64_t wallMs, StampForm form = StampForm::Log);

// A clock that moves only when told. advance() fires, in deadline order, every
// timer of the process's runner that falls due on the way, with the clock set
// to each timer's deadline while it runs.
class ManualClock : public Clock {
public:
	explicit ManualClock(uint64_t startMs = 1000000, int64_t wallStartMs = 1700000000000);
	~ManualClock() override;  // restores the system clock if this one is in force

	uint64_t monotonicMs() const override { return nowMs_; }
	int64_t wallMs() const override { return wallStartMs_ + static_cast<int64_t>(nowMs_ - startMs_); }
	int32_t uptimeSeconds() const override { return static_cast<int32_t>(nowMs_ / 1000); }

	void advance(uint64_t ms);

private:
	uint64_t startMs_;
	uint64_t nowMs_;
	int64_t wallStartMs_;
};

}  // namespace zt
