// The statistics sampler of the Server Configuration: traffic rates and the
// time-zone history, every 3000 ms.
#include "server/rules/stats_sampler.h"

#include "base/schema/config_types.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/clock.h"
#include "platform/courier/looper.h"
#include "server/rules/config_rules.h"

namespace {

// What statsTx and statsRx show.
constexpr size_t kTxCounter = kSentBytesCounter;
constexpr size_t kRxCounter = kReceivedBytesCounter;

size_t liveSamplers = 0;  // main thread only

}  // namespace

size_t StatsSampler::liveCount() { return liveSamplers; }

StatsSampler::~StatsSampler() { liveSamplers--; }

StatsSampler::StatsSampler(AMsgMap& configs, TimezoneSource timezone)
	: configs_(configs), timezone_(std::move(timezone)), timer_([this] { sample(); })
{
	// Copying is deleted, so each increment here is matched by exactly one decrement in the
	// destructor.
	liveSamplers++;
	if (!timezone_)
		timezone_ = [this] {
			// Looked up at each sample, not at construction, so a looper the map gains later is
			// used.
			zt::Looper* looper = configs_.looper() ? configs_.looper() : zt::getLooper();
			return looper ? looper->getTimezone() : 0;
		};
}

void StatsSampler::start() { sample(); }

// A later call to sample() arms the timer again.
void StatsSampler::stop() { timer_.stop(); }

void StatsSampler::sample()
{
	uint64_t now = zt::clock().monotonicMs();
	// Zero here would also be the divisor of the rates below.
	uint64_t elapsedMs = now - lastSampleMs_;
	// Samples closer than 1 ms keep the rates they had.
	if (elapsedMs) {
		lastSampleMs_ = now;
		const TrafficCounters* traffic = configs_.services().traffic;
		const TrafficValues counted = traffic ? traffic->values() : TrafficValues{};
		// Bytes to bits (8) and milliseconds to seconds (1000): 37500 more bytes over 3000 ms give
		// 100000 bit/s.
		for (size_t k = 0; k < kTrafficCounters; k++)
			rates_[k] = (counted[k] - previous_[k]) * 8000 / elapsedMs;
		previous_ = counted;
	}
	if (auto* config = static_cast<ServerConfiguration*>(configs_.next(nullptr))) {
		// Shown to clients, never stored or notified for themselves.
		config->statsTx = rates_[kTxCounter];
		config->statsRx = rates_[kRxCounter];
		sampleTimeZone(*config);
	}
	// Outside both conditions, so sampling goes on even while the map has no configuration.
	timer_.start(std::chrono::milliseconds(kStatsSampleMs));
}

void StatsSampler::sampleTimeZone(ServerConfiguration& config)
{
	// Stored unsigned: an offset of -3600 wraps to 4294963696.
	uint32_t offset = uint32_t(timezone_());
	std::vector<uint32_t>& history = config.timeZoneHistory;
	// Values go in as time, then offset, so the last one is the newest offset; an unchanged offset
	// adds nothing.
	if (!history.empty() && history.back() == offset)
		return;
	history.push_back(uint32_t(zt::wallSeconds()));
	history.push_back(offset);
	// A 51st pair makes 102 values and the oldest two go; the even limit keeps times and offsets
	// aligned.
	if (history.size() > kTimeZoneHistoryValues)
		history.erase(history.begin(), history.end() - kTimeZoneHistoryValues);
	stampServerClock(config);
	configs_.objectChanged(&config, true);
}
