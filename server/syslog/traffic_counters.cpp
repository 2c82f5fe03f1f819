// A server's traffic counters.
#include "server/syslog/traffic_counters.h"

// Adds one datagram to its direction's byte counter and to both shared totals.
void TrafficCounters::count(size_t direction, size_t bytes)
{
	if (!bytes)
		return;
	values_[direction] += bytes;
	values_[kBytesCounter] += bytes;
	values_[kDatagramsCounter] += 1;
}
