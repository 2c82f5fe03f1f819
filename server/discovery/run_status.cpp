// Estimate, progress and status text of a discovery run.
#include "server/discovery/run_status.h"

#include <arpa/inet.h>

#include "base/convert/address_convertors.h"

namespace {

constexpr uint64_t kSlackMs = 60000;
constexpr uint64_t kProbeMsPerAddress = 1000;
constexpr uint64_t kEchoMsPerAddress = 200;
constexpr uint64_t kEchoMsPerFour = 100;
constexpr uint32_t kEchoPasses = 3;

}  // namespace

uint64_t estimatedRunSeconds(uint32_t first, uint32_t last, uint32_t effectiveMode)
{
	uint64_t count = uint64_t(uint32_t(last - first)) + 1;
	// By echo, 256 addresses take 64 * 100 + 256 * 200 = 57600 ms, 117 s with the slack; probing
	// services takes 316 s.
	uint64_t ms = effectiveMode != kScanByPing ? count * kProbeMsPerAddress
											   : (count / 4) * kEchoMsPerFour + count * kEchoMsPerAddress;
	return (ms + kSlackMs) / 1000;
}

uint32_t runProgress(uint64_t totalSeconds, uint32_t startSeconds, uint32_t nowSeconds)
{
	if (totalSeconds == 0)
		return 100;
	uint64_t remaining = totalSeconds;
	if (startSeconds != 0) {
		// A clock reading from before the start counts as no time elapsed; the unsigned difference
		// would otherwise wrap to a huge value and show 100.
		uint64_t elapsed = nowSeconds >= startSeconds ? nowSeconds - startSeconds : 0;
		remaining = elapsed >= totalSeconds ? 0 : totalSeconds - elapsed;
	}
	// With 200 s estimated and 50 s gone, 150 remain and the result is 25; a run that overstays
	// its estimate shows 100.
	return uint32_t((totalSeconds - remaining) * 100 / totalSeconds);
}

std::string runStatusText(const RunPosition& position, uint32_t effectiveMode)
{
	if (!position.scanning)
		return "";
	uint32_t passes = effectiveMode != kScanByPing ? 1 : kEchoPasses;
	// With echoes, passes 0, 1 and 2 read as scanning and 3 as finishing.
	if (position.pass < passes)
		return "scanning " + ipToText(htonl(position.nextAddress));
	return "finishing " + ipRangeToText(IpRange{htonl(position.first), htonl(position.last)});
}
