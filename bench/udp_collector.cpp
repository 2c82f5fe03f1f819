/*
 * Counts datagrams on a loopback UDP socket from a thread of its own. open() binds, learns the
 * port and only then starts the thread, which adds to an atomic count until the destructor sets
 * the stop flag. The destructor joins before it closes, so the thread does not poll a closed
 * descriptor.
 */
#include "bench/udp_collector.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

// Room for a flood's worth of forwarded datagrams while the reader is away.
constexpr int kReceiveBuffer = 8 << 20;

}  // namespace

UdpCollector::~UdpCollector()
{
	stop_ = true;
	if (reader_.joinable())
		reader_.join();
	if (fd_ >= 0)
		::close(fd_);
}

bool UdpCollector::open()
{
	fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd_ < 0)
		return false;
	int size = kReceiveBuffer;
	::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	// The zero port in the address lets the kernel pick one, which getsockname reads back.
	if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
		::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
		return false;
	port_ = ntohs(address.sin_port);
	reader_ = std::thread([this] { read(); });
	return true;
}

void UdpCollector::read()
{
	char buffer[65536];
	while (!stop_) {
		pollfd p{fd_, POLLIN, 0};
		// The 100 ms limit bounds how long an idle reader takes to notice stop_.
		if (::poll(&p, 1, 100) != 1)
			continue;
		// Drains the whole queue for one poll; a datagram of zero bytes counts too.
		while (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0)
			count_++;
	}
}

uint16_t freeLoopbackUdpPort()
{
	int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return 0;
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
		::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
	::close(fd);
	return bound ? ntohs(address.sin_port) : 0;
}

}  // namespace bench
