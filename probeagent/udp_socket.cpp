// UDP sockets of the probe agent.
#include "probeagent/udp_socket.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "platform/kitbag/address.h"

namespace probeagent {

namespace {

void logUdp(const std::string& text) { zt::logWarning({}, "UDP: " + text); }

sockaddr_in socketAddress(uint32_t addressBe, uint16_t port)
{
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = addressBe;
	a.sin_port = htons(port);
	return a;
}

}  // namespace

UdpSocket::UdpSocket(zt::ThinRunner& runner) : runner_(runner) {}

UdpSocket::~UdpSocket() { close(); }

bool UdpSocket::create()
{
	fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd_ < 0) {
		logUdp(zt::sysctlErrorStr("socket", errno));
		return false;
	}
	return true;
}

void UdpSocket::watch()
{
	runner_.addSocket(fd_, zt::ThinRunner::Read, [this](int, uint32_t) { receive(); });
}

bool UdpSocket::open()
{
	if (!create())
		return false;
	// No SO_REUSEADDR: with it on every socket the kernel may hand the same
	// ephemeral port to two of them, and two probes of one target would then
	// share one address pair and lose each other's answers.
	sockaddr_in any = socketAddress(INADDR_ANY, 0);
	if (::bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) < 0) {
		logUdp(zt::sysctlErrorStr("bind", errno));
		close();
		return false;
	}
	watch();
	return true;
}

bool UdpSocket::openTo(uint32_t addressBe, uint16_t port)
{
	if (!create())
		return false;
	sockaddr_in to = socketAddress(addressBe, port);
	if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
		logUdp(zt::sysctlErrorStr("connect " + zt::IPv4::fromBe32(addressBe).toString() + ":" + std::to_string(port),
			errno));
		close();
		return false;
	}
	watch();
	return true;
}

bool UdpSocket::send(std::string_view data, std::string* error)
{
	ssize_t sent = fd_ < 0 ? -1 : ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
	if (sent != ssize_t(data.size())) {
		*error = zt::sysctlErrorStr("send", sent < 0 ? (fd_ < 0 ? EBADF : errno) : EMSGSIZE);
		return false;
	}
	return true;
}

bool UdpSocket::sendTo(std::string_view data, uint32_t addressBe, uint16_t port, std::string* error)
{
	sockaddr_in to = socketAddress(addressBe, port);
	ssize_t sent = fd_ < 0
		? -1
		: ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
	if (sent != ssize_t(data.size())) {
		*error = zt::sysctlErrorStr("sendto", sent < 0 ? (fd_ < 0 ? EBADF : errno) : EMSGSIZE);
		return false;
	}
	return true;
}

void UdpSocket::close()
{
	if (fd_ < 0)
		return;
	runner_.closeSocket(fd_);
	fd_ = -1;
}

uint16_t UdpSocket::localPort() const
{
	sockaddr_in local{};
	socklen_t length = sizeof local;
	if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) < 0)
		return 0;
	return ntohs(local.sin_port);
}

void UdpSocket::receive()
{
	char buffer[kReceiveBytes];
	sockaddr_in from{};
	socklen_t length = sizeof from;
	ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
	if (got < 0) {
		// An ICMP error reported on the socket (ECONNREFUSED) says nobody
		// listens there: it must not pass for an answer.
		if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
			logUdp(zt::sysctlErrorStr("recv", errno));
		return;
	}
	if (onReceive_)
		onReceive_(Datagram{std::string_view(buffer, size_t(got)), from.sin_addr.s_addr, ntohs(from.sin_port)});
}

}  // namespace probeagent
