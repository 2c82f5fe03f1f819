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

void TcpConnection::open(uint32_t addressBe, uint16_t port)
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
	connectTimer_.start(kConnectTimeout);
	if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
		closeWithError(zt::sysctlErrorStr("connect", errno));
		return;
	}
	// Also a connect that completed at once (usual on loopback) waits for the
	// socket to show writable: the caller is still setting the connection up,
	// so it hears of it at the next turn, as of a connection made a moment later.
	interest_ = zt::ThinRunner::Write;
	runner_.addSocket(fd_, interest_, [this](int, uint32_t events) { onEvent(events); });
}

void TcpConnection::onConnected()
{
	connectTimer_.stop();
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
	connected_ = true;
	setInterest(zt::ThinRunner::Read);
	if (!queue_.empty() && !sendNow())
		return;
	if (onReceive_)
		onReceive_({});
}

void TcpConnection::onEvent(uint32_t events)
{
	// Until connected the socket is watched for writing only, which is how
	// the end of the connect shows (an error shows as Error).
	if (!connected_) {
		onConnected();
		return;
	}
	if ((events & zt::ThinRunner::Write) && !sendNow())
		return;
	if (events & zt::ThinRunner::Read)
		receive();
}

void TcpConnection::queueSend(std::string_view data)
{
	if (!error_.empty() || data.empty())
		return;
	queue_.append(data);
	// While the socket waits for writing, the queue leaves when it can.
	if (connected_ && !(interest_ & zt::ThinRunner::Write))
		sendNow();
}

bool TcpConnection::sendNow()
{
	while (!queue_.empty()) {
		ssize_t sent = ::send(fd_, queue_.data(), queue_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
		if (sent < 0) {
			if (errno == EINTR)
				continue;
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				break;
			closeWithError(zt::sysctlErrorStr("send", errno));
			return false;
		}
		if (sent == 0) {
			closeWithError("connection closed");
			return false;
		}
		queue_.erase(0, size_t(sent));
	}
	setInterest(queue_.empty() ? zt::ThinRunner::Read : (zt::ThinRunner::Read | zt::ThinRunner::Write));
	return true;
}

void TcpConnection::receive()
{
	ssize_t got = ::recv(fd_, receiveBuffer, sizeof receiveBuffer, MSG_DONTWAIT);
	if (got < 0) {
		if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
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
	if (fd_ < 0)
		return;
	runner_.closeSocket(fd_);
	fd_ = -1;
	interest_ = 0;
	connected_ = false;
}

void TcpConnection::setInterest(uint32_t interest)
{
	if (fd_ < 0 || interest == interest_)
		return;
	interest_ = interest;
	runner_.changeSocket(fd_, interest);
}

}  // namespace probeagent
