// Where a benchmark's forwarded datagrams end: a UDP socket on a loopback
// high port whose reader thread counts every datagram that arrives; and a
// free loopback UDP port for a program the benchmark starts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace bench {

class UdpCollector {
public:
	UdpCollector() = default;
	~UdpCollector();
	UdpCollector(const UdpCollector&) = delete;
	UdpCollector& operator=(const UdpCollector&) = delete;

	// Binds 127.0.0.1 on a free port and starts counting; false when it cannot.
	bool open();
	uint16_t port() const { return port_; }
	size_t count() const { return count_; }

private:
	void read();

	int fd_ = -1;
	uint16_t port_ = 0;
	std::atomic<size_t> count_{0};
	std::atomic<bool> stop_{false};
	std::thread reader_;
};

// A loopback UDP port nothing holds now: the kernel picks it and it is let
// go, for a program that cannot be asked which port it took. 0 when none.
uint16_t freeLoopbackUdpPort();

}  // namespace bench
