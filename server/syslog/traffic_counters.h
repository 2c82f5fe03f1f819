// A server's traffic counters: what its datagram sockets sent and received,
// read by the statistics sampler of its configuration. Each server has its
// own, reached by its maps through their services (MapServices::traffic), so
// that two servers in one process count apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The nine 64-bit traffic counters (bytes and datagrams).
constexpr size_t kTrafficCounters = 9;
using TrafficValues = std::array<uint64_t, kTrafficCounters>;
// The counters fed: bytes sent, bytes received, bytes both ways, datagrams both ways.
constexpr size_t kSentBytesCounter = 0;
constexpr size_t kReceivedBytesCounter = 1;
constexpr size_t kBytesCounter = 5;
constexpr size_t kDatagramsCounter = 7;

// Main thread only.
class TrafficCounters {
public:
	// One datagram sent in full: its length is added to counters 0 and 5, and
	// 1 to counter 7. A length of 0 counts nothing.
	void countSent(size_t bytes) { count(kSentBytesCounter, bytes); }
	// One datagram received: the same, with counter 1 in place of counter 0.
	void countReceived(size_t bytes) { count(kReceivedBytesCounter, bytes); }
	const TrafficValues& values() const { return values_; }

private:
	void count(size_t direction, size_t bytes);

	TrafficValues values_{};
};
