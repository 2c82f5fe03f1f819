// The server's traffic counters.
#include "server/syslog/traffic_counters.h"

namespace {

TrafficCounters processTraffic{};

void countDatagram(size_t direction, size_t bytes)
{
	if (!bytes)
		return;
	processTraffic[direction] += bytes;
	processTraffic[kBytesCounter] += bytes;
	processTraffic[kDatagramsCounter] += 1;
}

}  // namespace

TrafficCounters& serverTraffic() { return processTraffic; }

void countSentDatagram(size_t bytes) { countDatagram(kSentBytesCounter, bytes); }

void countReceivedDatagram(size_t bytes) { countDatagram(kReceivedBytesCounter, bytes); }
