// Back-offs of devices that let SNMP reads time out.
#include "server/snmp/snmp_backoff.h"

#include "server/calc/snmp_rests.h"

uint64_t SnmpBackoff::restsUntilMs(const Device& device, uint64_t nowMs) const
{
	auto found = resting_.find(device);
	return found != resting_.end() && nowMs < found->second.untilMs() ? found->second.untilMs() : 0;
}

void SnmpBackoff::timedOut(const Device& device, uint64_t nowMs)
{
	auto [at, fresh] = resting_.try_emplace(device, Rest{0, 0, uint32_t(SnmpRests::kFirstRestMs)});
	Rest& rest = at->second;
	// Reads sent together time out together: only one that was sent after
	// the last rest ended lengthens the next.
	if (!fresh && nowMs < rest.untilMs())
		return;
	if (!fresh)
		rest.lengthMs = uint32_t(SnmpRests::restAfter(rest.lengthMs));
	rest.setUntil(nowMs + rest.lengthMs);
}
