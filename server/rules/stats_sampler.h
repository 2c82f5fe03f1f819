// The statistics sampler: every 3000 ms it turns its server's datagram
// counters (MapServices::traffic of the configurations map) into bit rates on
// the Server Configuration and keeps the configuration's time-zone history.
// It only reads the counters; the server's UDP sockets feed them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/courier/runner.h"
#include "server/syslog/traffic_counters.h"

class AMsgMap;
class ServerConfiguration;

constexpr uint32_t kStatsSampleMs = 3000;
// Values of timeZoneHistory kept: the last 50 (time, offset) pairs.
constexpr size_t kTimeZoneHistoryValues = 100;

class StatsSampler {
public:
	// Seconds east of UTC now; the default asks the configurations' looper (or the process's), else 0.
	using TimezoneSource = std::function<int()>;

	// configs: the Server Configurations map, whose first object is written.
	explicit StatsSampler(AMsgMap& configs, TimezoneSource timezone = {});
	~StatsSampler();
	StatsSampler(const StatsSampler&) = delete;
	StatsSampler& operator=(const StatsSampler&) = delete;

	void setTimezoneSource(TimezoneSource timezone) { timezone_ = std::move(timezone); }

	// Samples at once and every kStatsSampleMs after; starting again restarts.
	void start();
	void stop();
	bool isRunning() const { return timer_.isActive(); }

	// One sample (also the timer's work, which then re-arms).
	void sample();

	// Bits per second of each counter between the last two samples.
	const TrafficValues& rates() const { return rates_; }

	// Samplers alive in the process: a running server needs one, owned by the Server Configurations map.
	static size_t liveCount();

private:
	void sampleTimeZone(ServerConfiguration& config);

	AMsgMap& configs_;
	TimezoneSource timezone_;
	zt::Timer timer_;
	uint64_t lastSampleMs_ = 0;  // monotonic ms of the last sample with elapsed time
	TrafficValues previous_{};   // counters at that sample
	TrafficValues rates_{};      // bit/s
};
