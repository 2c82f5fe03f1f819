// Outgoing TCP connections of the probe agent.
#include "probeagent/tcp_connection.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/courier/sysutil.h"

namespace probeagent {

namespace {

// One receive buffer serves every connection: it is used only inside one
// callback at a time, on the runner's thread.
char receiveBuffer[TcpConnection::kReceiveBytes];

}  // namespace

TcpConnection::TcpConnection(zt::ThinRunner& runner)
	: runner_(runner), connectTimer_({}, &runner), deferredClose_({}, &runner)
{
	connectTimer_.setCallback([this] { closeWithError("connection timeout"); });
	deferredClose_.setCallback([this] {
		if (onClose_)
			onClose_(error_);
	});
}

TcpConnection::~TcpConnection() { dropSocket(); }

void TcpConnection::setCallbacks(ReceiveCallback onReceive, CloseCallback onClose)
{
	onReceive_ = std::move(onReceive);
	onClose_ = std::move(onClose);
}

void TcpConnection::open(uint32_t addressBe, uint16_t port, bool limitConnect)
{
	fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd_ < 0) {
		closeWithError(zt::sysctlErrorStr("socket", errno));
		return;
	}
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_addr.s_addr = addressBe;
	to.sin_port = htons(port);
	if (limitConnect)
		connectTimer_.start(kConnectTimeout);
	if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
		closeWithError(zt::sysctlErrorStr("connect", errno));
		return;
	}
	// Also a connect that completed at once (usual on loopback) waits for the
	// socket to show writable: the caller is still setting the connection up,
	// so it hears of it at the next turn, as of a connection made a moment later.
	// Watched by edge for both directions, the socket is registered once for
	// its whole life: the end of the connect shows as Write, answers as Read.
	runner_.addSocket(fd_, zt::ThinRunner::Read | zt::ThinRunner::Write | zt::ThinRunner::Edge,
		[this](int, uint32_t events) { onEvent(events); });
}

void TcpConnection::onConnected(uint32_t events)
{
	connectTimer_.stop();
	// The connect's outcome is asked for only when the socket shows an error:
	// writable without one, the connection is up.
	if (events & zt::ThinRunner::Error) {
		int pending = 0;
		socklen_t length = sizeof pending;
		if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &length) < 0) {
			closeWithError(zt::sysctlErrorStr("getsockopt", errno));
			return;
		}
		if (pending != 0) {
			closeWithError(zt::sysctlErrorStr("connect", pending));
			return;
		}
	}
	connected_ = true;
	if (!queue_.empty() && !sendNow())
		return;
	if (onReceive_)
		onReceive_({});
}

void TcpConnection::onEvent(uint32_t events)
{
	// Before the connect ends the socket can show only that end (Write, or
	// an Error); what arrived with it is read right after.
	if (!connected_) {
		if (!(events & (zt::ThinRunner::Write | zt::ThinRunner::Error)))
			return;
		onConnected(events);
		// Ended by an error or by the callback (a probe that only connects).
		if (fd_ < 0)
			return;
	} else if ((events & zt::ThinRunner::Write) && !sendNow()) {
		return;
	}
	if (events & (zt::ThinRunner::Read | zt::ThinRunner::Error))
		receive();
}

void TcpConnection::queueSend(std::string_view data)
{
	if (!error_.empty() || data.empty())
		return;
	// Once connected, bytes wait in the queue only while a write waits for
	// room (Write is reported then); the new ones leave with them.
	bool waiting = !queue_.empty();
	queue_.push_back(data);
	if (connected_ && !waiting)
		sendNow();
}

bool TcpConnection::sendNow()
{
	while (!queue_.empty()) {
		std::string_view first = queue_.front().substr(sentOfFirst_);
		ssize_t sent = ::send(fd_, first.data(), first.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
		if (sent < 0) {
			if (errno == EINTR)
				continue;
			// The socket reports Write again once it has room.
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				break;
			closeWithError(zt::sysctlErrorStr("send", errno));
			return false;
		}
		if (sent == 0) {
			closeWithError("connection closed");
			return false;
		}
		sentOfFirst_ += size_t(sent);
		if (sentOfFirst_ == queue_.front().size()) {
			queue_.erase(queue_.begin());
			sentOfFirst_ = 0;
		}
	}
	return true;
}

size_t TcpConnection::queuedBytes() const
{
	size_t bytes = 0;
	for (std::string_view piece : queue_)
		bytes += piece.size();
	return bytes - sentOfFirst_;
}

void TcpConnection::receive()
{
	// Read until the socket has nothing more: an edge is not reported again
	// for what is already there (a close behind the data included). A probe
	// that has its answer closes the socket from the callback, which ends
	// the reading.
	while (fd_ >= 0) {
		ssize_t got = ::recv(fd_, receiveBuffer, sizeof receiveBuffer, MSG_DONTWAIT);
		if (got < 0) {
			if (errno == EINTR)
				continue;
			if (errno != EAGAIN && errno != EWOULDBLOCK)
				closeWithError(zt::sysctlErrorStr("recv", errno));
			return;
		}
		if (got == 0) {
			closeWithError("connection closed");
			return;
		}
		if (onReceive_)
			onReceive_(std::string_view(receiveBuffer, size_t(got)));
	}
}

void TcpConnection::closeWithError(const std::string& text)
{
	dropSocket();
	if (!error_.empty())
		return;
	error_ = text;
	deferredClose_.start(std::chrono::milliseconds(0));
}

void TcpConnection::close()
{
	// The callbacks stay: one of them may be running now. Without a socket
	// and a pending close nothing calls them again.
	dropSocket();
	deferredClose_.stop();
}

void TcpConnection::dropSocket()
{
	connectTimer_.stop();
	// Nothing more leaves: the caller's bytes are not looked at again.
	queue_.clear();
	sentOfFirst_ = 0;
	if (fd_ < 0)
		return;
	runner_.closeSocket(fd_);
	fd_ = -1;
	connected_ = false;
}

}  // namespace probeagent
