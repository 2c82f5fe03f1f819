// The server's traffic counters: what its datagram routines sent and
// received, read by the statistics sampler of the configuration.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The server's nine 64-bit traffic counters (bytes and datagrams).
constexpr size_t kTrafficCounters = 9;
using TrafficCounters = std::array<uint64_t, kTrafficCounters>;
// The counters fed: bytes sent, bytes received, bytes both ways, datagrams both ways.
constexpr size_t kSentBytesCounter = 0;
constexpr size_t kReceivedBytesCounter = 1;
constexpr size_t kBytesCounter = 5;
constexpr size_t kDatagramsCounter = 7;

// The process's counters, main thread only.
TrafficCounters& serverTraffic();
// One datagram sent in full: its length is added to counters 0 and 5, and 1
// to counter 7. A length of 0 counts nothing.
void countSentDatagram(size_t bytes);
// One datagram received: the same, with counter 1 in place of counter 0.
void countReceivedDatagram(size_t bytes);
