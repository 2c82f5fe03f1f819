// What requests cost wardex beyond its background work: their CPU less the
// background's share of a core over their wall time, when that difference
// can be read at all.
#pragma once

#include <optional>

namespace bench {

// The background's part may be at most this share of the CPU measured over
// the requests. Beyond it the difference is that of two near figures, the
// background read over a few seconds before the requests and swinging by
// more than what is left (a drawn store's label rounds): a figure near 0
// that looks like a result and is none.
constexpr double kMostBackgroundInOwnCpu = 0.5;

// cpuSeconds: wardex's CPU over the requests; wallSeconds: their wall time;
// backgroundShare: wardex's share of a core without requests (0.25: a
// quarter of a core). The requests' own CPU in milliseconds per request;
// none when it cannot be read (no requests, or too much background).
inline std::optional<double> ownCpuMsPerRequest(double cpuSeconds, double wallSeconds, double backgroundShare,
	unsigned requests)
{
	const double background = backgroundShare * wallSeconds;
	if (requests == 0 || cpuSeconds <= 0 || background > kMostBackgroundInOwnCpu * cpuSeconds)
		return std::nullopt;
	return 1e3 * (cpuSeconds - background) / requests;
}

}  // namespace bench
