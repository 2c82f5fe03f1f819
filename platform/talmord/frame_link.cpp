// The descriptor, its frame socket and the connect in progress.
#include "platform/talmord/frame_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/courier/sysutil.h"

namespace talmord {

namespace {

// Lets small frames leave at once instead of waiting to be joined with later data. The result is
// not checked, as a link without the option still works, only slower.
void setNoDelay(int fd)
{
	int on = 1;
	::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

// Takes over a connected descriptor, which is closed with the frame socket. It is made
// non-blocking so that a slow peer cannot stall the loop.
FrameLink::FrameLink(zt::ThinRunner& runner, int fd) : runner_(runner), fd_(fd)
{
	::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
	setNoDelay(fd_);
	socket_ = std::make_unique<zt::FrameSocket>(fd_, kLinkMaxFrame);
	watch();
}

// Starts the connect without waiting for it. Success at once and EINPROGRESS take the same path:
// the socket turns writable and finishConnect reads the outcome.
FrameLink::FrameLink(zt::ThinRunner& runner, zt::IPv4 address, uint16_t port, ConnectedCallback connected)
	: runner_(runner), onConnected_(std::move(connected)), peer_(address.toString() + ":" + std::to_string(port))
{
	std::string failure;
	fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd_ < 0) {
		failure = zt::sysctlErrorStr("socket", errno);
	} else {
		setNoDelay(fd_);
		sockaddr_in to{};
		to.sin_family = AF_INET;
		to.sin_port = htons(port);
		to.sin_addr.s_addr = address.be32();
		if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 || errno == EINPROGRESS) {
			connecting_ = true;
			socket_ = std::make_unique<zt::FrameSocket>(fd_, kLinkMaxFrame);
			watch();
			return;
		}
		failure = zt::sysctlErrorStr("connect to " + peer_, errno);
		::close(fd_);
		fd_ = -1;
	}
	// Reported from the loop, never from inside the constructor.
	std::weak_ptr<bool> alive = alive_;
	// The link may be destroyed before this runs. The weak pointer has then expired, and it is
	// tested before any member is touched.
	runner_.post([this, alive, failure] {
		if (alive.lock() && onConnected_)
			onConnected_(failure);
	});
}

FrameLink::~FrameLink()
{
	*alive_ = false;
	if (fd_ >= 0)
		release();
}

void FrameLink::release()
{
	// Unregistered while the descriptor is still open, since its number may be reused as soon as
	// it is closed. The -1 set last marks the link as ended for the other methods.
	runner_.removeSocket(fd_);
	socket_.reset();  // closes the descriptor
	fd_ = -1;
}

void FrameLink::watch()
{
	std::weak_ptr<bool> alive = alive_;
	// A connect in progress signals its end, good or bad, by making the socket writable.
	runner_.addSocket(fd_, connecting_ ? zt::ThinRunner::Write : zt::ThinRunner::Read,
		[this, alive](int, uint32_t events) {
			if (alive.lock())
				onEvents(events);
		});
}

void FrameLink::updateInterest()
{
	// While connecting, the Write interest must stay as it is. Afterwards Write is wanted only
	// while bytes wait, as an idle socket is nearly always writable.
	if (fd_ < 0 || connecting_)
		return;
	runner_.changeSocket(fd_,
		socket_->wantsWrite() ? (zt::ThinRunner::Read | zt::ThinRunner::Write) : zt::ThinRunner::Read);
}

// True means the message was queued, not that it arrived: even a failed flush gives true, and the
// end follows through close. False means an ended link or a message above the limit.
bool FrameLink::send(const zt::message& msg)
{
	if (fd_ < 0)
		return false;
	size_t bytes = msg.flatSize();
	if (bytes > kLinkMaxFrame)
		return false;
	socket_->queueMessage(msg, bytes);
	if (connecting_)
		return true;  // leaves once connected
	if (!socket_->flush()) {
		std::weak_ptr<bool> alive = alive_;
		// The sender is inside its own call: the end is reported from the loop.
		runner_.post([this, alive] {
			if (alive.lock())
				close("write failed");
		});
		return true;
	}
	updateInterest();
	return true;
}

void FrameLink::finishConnect()
{
	int error = 0;
	socklen_t len = sizeof error;
	::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
	if (error != 0) {
		// Moved to a local so that it outlives the link, should the callback destroy it. The link
		// is released first, so the callback already finds it ended.
		ConnectedCallback connected = std::move(onConnected_);
		release();
		connecting_ = false;
		if (connected)
			connected(zt::sysctlErrorStr("connect to " + peer_, error));
		return;
	}
	connecting_ = false;
	updateInterest();
	std::weak_ptr<bool> alive = alive_;
	if (ConnectedCallback connected = std::move(onConnected_))
		connected("");
	// Sends what was queued during the connect, provided the callback has neither destroyed nor
	// ended the link.
	if (alive.lock() && fd_ >= 0 && socket_->wantsWrite() && !socket_->flush())
		close("write failed");
}

// Any callback may destroy or end the link, so after each one the weak pointer is tested before
// fd_ and the rest of the object.
void FrameLink::onEvents(uint32_t events)
{
	if (connecting_) {
		finishConnect();
		return;
	}
	std::weak_ptr<bool> alive = alive_;
	if (events & zt::ThinRunner::Write) {
		if (!socket_->flush()) {
			close("write failed");
			return;
		}
		updateInterest();
		if (onWritten_) {
			onWritten_();
			if (!alive.lock() || fd_ < 0)
				return;
		}
	}
	if (!(events & (zt::ThinRunner::Read | zt::ThinRunner::Error)))
		return;
	std::deque<std::string> frames;
	// The status is acted on only after the loop, so frames that came just before the far end
	// closed are still delivered.
	zt::FrameSocket::ReadStatus status = socket_->readAvailable(frames);
	for (const std::string& frame : frames) {
		zt::message msg;
		if (msg.parse(frame) != zt::ParseError::None) {
			close("unreadable frame");
			return;
		}
		if (onMessage_)
			onMessage_(std::move(msg));
		if (!alive.lock() || fd_ < 0)
			return;
	}
	if (status == zt::FrameSocket::ReadStatus::TooLarge)
		close("frame above the limit");
	else if (status == zt::FrameSocket::ReadStatus::Closed)
		close("");
}

void FrameLink::close(const std::string& reason)
{
	// Makes a second close harmless, such as one posted by send after the link has already ended,
	// so the end is reported once. An empty reason means the far end closed.
	if (fd_ < 0)
		return;
	release();
	if (ClosedCallback closed = std::move(onClosed_))
		closed(reason);
}

}  // namespace talmord
