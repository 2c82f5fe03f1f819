/*
 * Plays one client of the broker over a Unix stream socket, with poll bounding the waits by a
 * deadline. Incoming data becomes frames in frames_, which receive and call parse one by one.
 * While call looks for its reply it sets other messages aside in heldBack_, and receive empties
 * that first, so they come out in order of arrival. Failed sends and waits leave their reason in
 * error_, and closed_ stays set once reading has ended.
 */
#include "tests/support/bus_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/courier/keys.h"

namespace wardex::test {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline)
{
	// Never negative, since poll would take that as waiting for ever. Fractions are cut off: 0.9
	// ms left gives 0, a look without waiting.
	auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
	return left > 0 ? int(left) : 0;
}

// Waits for the events on fd; false on time-out.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
	// A signal only restarts the poll, with the time left worked out again, so interruptions do
	// not lengthen the wait.
	for (;;) {
		pollfd p{fd, events, 0};
		int rc = ::poll(&p, 1, remainingMs(deadline));
		if (rc > 0)
			return true;
		if (rc == 0)
			return false;
		if (errno != EINTR)
			return false;
	}
}

}  // namespace

BusPeer::BusPeer(int fd) : socket_(std::make_unique<zt::FrameSocket>(fd)) {}

std::unique_ptr<BusPeer> BusPeer::connect(const std::string& socketPath, std::string* error)
{
	sockaddr_un addr{};
	addr.sun_family = AF_UNIX;
	// The path needs room for its closing zero byte: a sun_path of 108 bytes holds at most 107
	// characters.
	if (socketPath.size() >= sizeof addr.sun_path) {
		if (error)
			*error = "socket path too long: " + socketPath;
		return nullptr;
	}
	std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
	int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
		// The text is made before close, which could change errno.
		if (error)
			*error = "connect " + socketPath + ": " + std::strerror(errno);
		if (fd >= 0)
			::close(fd);
		return nullptr;
	}
	return std::unique_ptr<BusPeer>(new BusPeer(fd));
}

// The wait applies to the sending and to the answer separately, so a wait of 5 s can last about 10
// s in all. A refusal is returned as an answer and leaves number_ as it was.
std::optional<zt::message> BusPeer::hello(const Path& serves, std::optional<uint32_t> wantBits,
	std::chrono::milliseconds wait)
{
	zt::message m;
	m.insert(zt::SYS_COMMAND, zt::BUS_CMD_HELLO);
	if (!serves.empty())
		m.insert_vector(zt::BUS_SERVES, serves);
	if (wantBits)
		m.insert(zt::BUS_WANT_BITS, *wantBits);
	if (!send(m, wait))
		return std::nullopt;
	auto answer = receive(wait);
	if (answer && !answer->has(zt::SYS_ERROR))
		number_ = answer->get<uint32_t>(zt::BUS_CONN_NUMBER);
	return answer;
}

bool BusPeer::send(const zt::message& m, std::chrono::milliseconds wait)
{
	std::string frame;
	zt::appendFrame(frame, m);
	return sendBytes(std::move(frame), wait);
}

bool BusPeer::sendBytes(std::string bytes, std::chrono::milliseconds wait)
{
	if (!socket_->sendFrame(std::move(bytes))) {
		error_ = std::string("send: ") + std::strerror(errno);
		return false;
	}
	return flushAll(wait);
}

bool BusPeer::flushAll(std::chrono::milliseconds wait)
{
	auto deadline = Clock::now() + wait;
	while (socket_->wantsWrite()) {
		if (!waitFor(socket_->fd(), POLLOUT, deadline)) {
			error_ = "send timed out";
			return false;
		}
		if (!socket_->flush()) {
			error_ = std::string("send: ") + std::strerror(errno);
			return false;
		}
	}
	return true;
}

bool BusPeer::fill(Clock::time_point deadline)
{
	// closed_ is looked at only when no frame is left, so frames that came before the end are
	// still handed out.
	while (frames_.empty()) {
		if (closed_) {
			error_ = "connection closed";
			return false;
		}
		if (!waitFor(socket_->fd(), POLLIN, deadline)) {
			error_ = "nothing received in time";
			return false;
		}
		auto status = socket_->readAvailable(frames_);
		if (status == zt::FrameSocket::ReadStatus::TooLarge) {
			closed_ = true;
			error_ = "frame above the limit received";
			return false;
		}
		// No return here: the same read may have added frames, and the loop condition finds them.
		if (status == zt::FrameSocket::ReadStatus::Closed)
			closed_ = true;
	}
	return true;
}

std::optional<zt::message> BusPeer::receive(std::chrono::milliseconds wait)
{
	if (!heldBack_.empty()) {
		zt::message m = std::move(heldBack_.front());
		heldBack_.pop_front();
		return m;
	}
	if (!fill(Clock::now() + wait))
		return std::nullopt;
	zt::message m;
	zt::ParseError error = m.parse(frames_.front());
	frames_.pop_front();
	if (error != zt::ParseError::None) {
		error_ = std::string("unreadable frame: ") + zt::parseErrorText(error);
		return std::nullopt;
	}
	return m;
}

std::optional<zt::message> BusPeer::call(const Path& path, uint32_t command, zt::message body,
	std::chrono::milliseconds wait)
{
	uint32_t id = ++lastRequestId_;
	body.insert_vector(zt::SYS_TO, path);
	body.insert(zt::SYS_COMMAND, command);
	body.insert(zt::SYS_WANTS_REPLY, true);
	body.insert(zt::SYS_REQID, id);
	// Taken before sending, so that the request and its reply share one wait.
	auto deadline = Clock::now() + wait;
	if (!send(body, wait))
		return std::nullopt;
	std::deque<zt::message> others;
	std::optional<zt::message> reply;
	while (!reply) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
		// A deadline already past is raised to zero, so this still takes what has arrived.
		if (!fill(Clock::now() + std::max(left, std::chrono::milliseconds(0))))
			break;
		zt::message m;
		zt::ParseError error = m.parse(frames_.front());
		frames_.pop_front();
		if (error != zt::ParseError::None) {
			error_ = std::string("unreadable frame: ") + zt::parseErrorText(error);
			break;
		}
		// The number must match too: if call 1 timed out and call 2 is waiting, a late reply to 1
		// is set aside.
		if (m.get<bool>(zt::SYS_IS_REPLY) && m.get<uint32_t>(zt::SYS_REQID) == id)
			reply = std::move(m);
		else
			others.push_back(std::move(m));
	}
	// Done after a failure as well, so a time-out loses none of the messages read meanwhile.
	for (auto& m : others)
		heldBack_.push_back(std::move(m));
	return reply;
}

bool BusPeer::waitClosed(std::chrono::milliseconds wait)
{
	auto deadline = Clock::now() + wait;
	heldBack_.clear();
	while (!closed_) {
		// With a frame left here, fill would return at once without reading, and the loop would
		// never see the end.
		frames_.clear();
		// fill also fails when the connection ends; only a failure with closed_ still unset means
		// that the wait was in vain.
		if (!fill(deadline) && !closed_)
			return false;
	}
	frames_.clear();
	return true;
}

}  // namespace wardex::test
