// The server's datagram socket.
#include "server/syslog/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "platform/kitbag/address.h"
#include "server/syslog/traffic_counters.h"

namespace {

void sayUdp(const std::string& what) { zt::logWarning({}, "UDP: " + what + ": " + std::to_string(errno)); }

sockaddr_in addressOf(uint32_t address, uint16_t port)
{
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_addr.s_addr = address;
	to.sin_port = htons(port);
	return to;
}

bool sentInFull(ssize_t sent, size_t length)
{
	if (sent < 0 || size_t(sent) != length)
		return false;
	countSentDatagram(length);
	return true;
}

// Stops the process's event runner watching fd (before the descriptor closes).
void removeSocketFromRunner(int fd)
{
	if (zt::ThinRunner* runner = zt::getRunner())
		runner->removeSocket(fd);
}

}  // namespace

UdpSocket::UdpSocket()
{
	fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd_ < 0) {
		sayUdp("socket");
		return;
	}
	if (zt::ThinRunner* runner = zt::getRunner())
		runner->addSocket(fd_, zt::ThinRunner::Read, [this](int, uint32_t) { onReadable(); });
}

UdpSocket::~UdpSocket() { closeSocket(); }

void UdpSocket::closeSocket()
{
	if (fd_ < 0)
		return;
	removeSocketFromRunner(fd_);
	::close(fd_);
	fd_ = -1;
}

bool UdpSocket::bind(uint16_t port)
{
	if (fd_ < 0)
		return false;
	int on = 1;
	if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
		zt::logWarning({}, "UDP: can't set SO_REUSEADDR");
	sockaddr_in local = addressOf(htonl(INADDR_ANY), port);
	if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
		return true;
	sayUdp("bind");
	closeSocket();
	return false;
}

bool UdpSocket::connect(uint32_t address, uint16_t port)
{
	if (fd_ < 0)
		return false;
	sockaddr_in to = addressOf(address, port);
	if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
		return true;
	sayUdp("connect " + zt::IPv4::fromBe32(address).toString() + ":" + std::to_string(port));
	closeSocket();
	return false;
}

bool UdpSocket::send(const void* data, size_t length)
{
	return fd_ >= 0 && sentInFull(::send(fd_, data, length, MSG_NOSIGNAL), length);
}

bool UdpSocket::sendTo(const void* data, size_t length, uint32_t address, uint16_t port)
{
	if (fd_ < 0)
		return false;
	sockaddr_in to = addressOf(address, port);
	return sentInFull(::sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to), length);
}

uint16_t UdpSocket::localPort() const
{
	sockaddr_in local{};
	socklen_t size = sizeof local;
	if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0)
		return 0;
	return ntohs(local.sin_port);
}

// Reads what is waiting, up to kReadsPerTurn datagrams and while the gate
// lets it; the runner calls again while more wait. A failed read (nothing left, or an error) and an
// empty datagram carry no message: they are skipped, never matched as an
// empty text from 0.0.0.0.
void UdpSocket::onReadable()
{
	// Held: the callback may drop the last reference to this socket.
	ref<UdpSocket> keep(this);
	char buffer[kMaxDatagramBytes];
	for (int reads = 0; reads < kReadsPerTurn && fd_ >= 0; reads++) {
		if (gate_ && !gate_())
			return;
		sockaddr_in from{};
		socklen_t size = sizeof from;
		ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
		if (got < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		if (got == 0)
			continue;
		countReceivedDatagram(size_t(got));
		if (callback_)
			callback_(from.sin_addr.s_addr, std::string_view(buffer, size_t(got)));
	}
}
