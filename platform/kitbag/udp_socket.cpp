// IPv4 datagram sockets on the event runner.
#include "platform/kitbag/udp_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "platform/kitbag/address.h"

namespace zt {

namespace {

// The address is stored as it comes, already in network order, while the port arrives in host
// order and is swapped here.
sockaddr_in socketAddress(uint32_t addressBe, uint16_t port)
{
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = addressBe;
	a.sin_port = htons(port);
	return a;
}

}  // namespace

UdpSocket::UdpSocket(ThinRunner* runner, ErrorText errors) : runner_(runner), errors_(errors) {}

UdpSocket::~UdpSocket()
{
	// When a callback run by receive() destroys the socket, this sets a flag on that loop's stack,
	// which outlives the object and tells the loop to return.
	if (destroyed_)
		*destroyed_ = true;
	close();
}

void UdpSocket::fail(const std::string& what, int error)
{
	logWarning({},
		"UDP: " + (errors_ == ErrorText::Reason ? sysctlErrorStr(what, error) : what + ": " + std::to_string(error)));
}

bool UdpSocket::create()
{
	fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd_ < 0) {
		fail("socket", errno);
		return false;
	}
	// The callback captures this, so the socket has to stay at one address for as long as it is
	// watched.
	if (runner_)
		runner_->addSocket(fd_, ThinRunner::Read, [this](int, uint32_t) { receive(); });
	return true;
}

bool UdpSocket::bind(uint16_t port, bool shareAddress, uint32_t addressBe)
{
	if (fd_ < 0)
		return false;
	int on = 1;
	if (shareAddress && ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
		logWarning({}, "UDP: can't set SO_REUSEADDR");
	sockaddr_in local = socketAddress(addressBe, port);
	if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
		return true;
	fail("bind", errno);
	close();
	return false;
}

bool UdpSocket::connect(uint32_t addressBe, uint16_t port)
{
	if (fd_ < 0)
		return false;
	sockaddr_in to = socketAddress(addressBe, port);
	// Stored before connecting because peerText() reads them, both for the failure message below
	// and for a refusal that receive() logs later.
	peerBe_ = addressBe;
	peerPort_ = port;
	if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
		return true;
	// Saved first: building the peer text may allocate and change errno.
	int error = errno;
	fail("connect " + peerText(), error);
	close();
	return false;
}

// Shared ending of send() and sendTo(), called right after the system call while errno still holds
// its reason. An empty datagram sent gives 0 == 0 and counts as success.
bool UdpSocket::sent(ssize_t sent, size_t length, const char* operation, std::string* error)
{
	if (sent == ssize_t(length)) {
		if (sent_)
			sent_(length);
		return true;
	}
	// On a closed socket no call was made and errno would be stale, so EBADF stands in; a short
	// count sets no errno and is reported as EMSGSIZE.
	if (error)
		*error = sysctlErrorStr(operation, sent < 0 ? (fd_ < 0 ? EBADF : errno) : EMSGSIZE);
	return false;
}

bool UdpSocket::send(std::string_view data, std::string* error)
{
	return sent(fd_ < 0 ? -1 : ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL), data.size(), "send", error);
}

bool UdpSocket::sendTo(std::string_view data, uint32_t addressBe, uint16_t port, std::string* error)
{
	sockaddr_in to = socketAddress(addressBe, port);
	ssize_t sent = fd_ < 0
		? -1
		: ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
	return this->sent(sent, data.size(), "sendto", error);
}

void UdpSocket::close()
{
	if (fd_ < 0)
		return;
	if (runner_)
		runner_->closeSocket(fd_);
	else
		::close(fd_);
	// Makes a second close() do nothing, and ends the loop in receive() when a callback closed the
	// socket.
	fd_ = -1;
}

std::string UdpSocket::peerText() const { return IPv4::fromBe32(peerBe_).toString() + ":" + std::to_string(peerPort_); }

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
	// A callback may destroy this socket: the loop then stops at once.
	bool destroyed = false;
	destroyed_ = &destroyed;
	char buffer[kReceiveBytes];
	for (int reads = 0; reads < readsPerTurn_ && fd_ >= 0; reads++) {
		if (gate_ && !gate_())
			break;
		sockaddr_in from{};
		socklen_t length = sizeof from;
		ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
		// Only a negative result is an error: 0 is an empty datagram and goes on to the callback.
		if (got < 0) {
			if (errno == EINTR)
				continue;
			// An ICMP error reported on the socket (ECONNREFUSED) says nobody
			// listens there: it must not pass for an answer. It is the closed
			// port's ordinary answer, not a fault of this host: a debug line
			// that names the peer, where other errors warn.
			int error = errno;
			if (error == ECONNREFUSED)
				logDebug({}, "UDP: " + sysctlErrorStr("recv from " + peerText(), error));
			else if (error != EAGAIN && error != EWOULDBLOCK)
				fail("recv", error);
			break;
		}
		if (received_)
			received_(size_t(got));
		// The data points into this function's buffer, so a callback that needs it later must copy
		// it.
		if (onReceive_)
			onReceive_(Datagram{std::string_view(buffer, size_t(got)), from.sin_addr.s_addr, ntohs(from.sin_port)});
		// Tested before the loop condition, which would read members of a destroyed object.
		if (destroyed)
			return;
	}
	// The flag dies with this call; a pointer left behind would make the destructor write to a
	// dead stack slot.
	destroyed_ = nullptr;
}

}  // namespace zt
