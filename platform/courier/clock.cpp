#include "platform/courier/clock.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "platform/courier/runner.h"

namespace zt {

namespace {

int64_t readMs(clockid_t id)
{
	timespec ts{};
	clock_gettime(id, &ts);
	return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class SystemClock : public Clock {
public:
	uint64_t monotonicMs() const override { return uint64_t(readMs(CLOCK_MONOTONIC)); }
	int64_t wallMs() const override { return readMs(CLOCK_REALTIME); }
	int32_t uptimeSeconds() const override
	{
		// CLOCK_BOOTTIME keeps counting while the machine sleeps, as the
		// device's own uptime does.
		timespec ts{};
		clock_gettime(CLOCK_BOOTTIME, &ts);
		return int32_t(ts.tv_sec);
	}
};

SystemClock systemClock;
std::atomic<Clock*> current{&systemClock};

}  // namespace

Clock& clock() { return *current.load(std::memory_order_acquire); }

void setClock(Clock* c) { current.store(c ? c : &systemClock, std::memory_order_release); }

int32_t getUptime() { return clock().uptimeSeconds(); }

int64_t wallSeconds()
{
	int64_t ms = clock().wallMs();
	// Floor, so that a moment before 1970 does not round towards it.
	return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

ManualClock::ManualClock(uint64_t startMs, int64_t wallStartMs)
	: startMs_(startMs), nowMs_(startMs), wallStartMs_(wallStartMs)
{
	setClock(this);
}

ManualClock::~ManualClock()
{
	if (&clock() == this)
		setClock(nullptr);
}

void ManualClock::advance(uint64_t ms)
{
	uint64_t target = nowMs_ + ms;
	// One deadline at a time, so that each timer sees the clock at its own
	// deadline and timers armed on the way take their turn when they fall due.
	while (ThinRunner* runner = getRunner()) {
		std::optional<uint64_t> due = runner->nextTimerDue();
		if (!due || *due > target)
			break;
		if (*due > nowMs_)
			nowMs_ = *due;
		runner->fireDueTimers();
	}
	nowMs_ = target;
}

std::string utcStamp(int64_t wallMs, StampForm form)
{
	int64_t seconds = wallMs / 1000;
	int millis = int(wallMs % 1000);
	if (millis < 0) {
		seconds--;
		millis += 1000;
	}
	time_t t = time_t(seconds);
	struct tm parts {};
	gmtime_r(&t, &parts);
	char text[64];
	if (form == StampForm::Log)
		std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
			parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
	else
		std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
			parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
	return text;
}

}  // namespace zt
