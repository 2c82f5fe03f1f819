#include "platform/courierd/connection.h"

#include <sys/socket.h>

namespace courierd {

uid_t peerUidOf(int fd)
{
	struct ucred cred {};
	socklen_t len = sizeof cred;
	if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
		return uid_t(-1);
	return cred.uid;
}

Connection::Connection(zt::ThinRunner& runner, int fd, uint64_t id, uid_t peerUid, uint32_t maxHelloFrame,
	uint32_t maxFrame, zt::ThinRunner::SocketCallback callback)
	: helloDeadline({}, &runner),
	  runner_(runner),
	  socket_(fd, maxFrame),
	  hello_(maxHelloFrame),
	  id_(id),
	  peerUid_(peerUid)
{
	runner_.addSocket(fd, zt::ThinRunner::Read, std::move(callback));
}

Connection::~Connection()
{
	// What the last turn queued (a refusal, say) goes as far as the socket takes it.
	socket_.flush();
	runner_.removeSocket(socket_.fd());
}

bool Connection::send(std::string frame, uint64_t maxQueue)
{
	queuedEnd_ += frame.size();
	if (!runner_.inTurn()) {
		if (!socket_.sendFrame(std::move(frame)))
			return false;
		updateInterest();
		return socket_.queuedBytes() <= maxQueue;
	}
	// Inside a turn the frame waits for the turn's end (flush), where the
	// turn's frames to this peer leave together. Only what the peer does not
	// take counts against the bound, so a full queue is written out first.
	socket_.queueFrame(std::move(frame));
	if (socket_.queuedBytes() > maxQueue && !flush())
		return false;
	return socket_.queuedBytes() <= maxQueue;
}

bool Connection::flush()
{
	if (!socket_.flush())
		return false;
	updateInterest();
	return true;
}

void Connection::pauseReading(bool paused)
{
	readingPaused_ = paused;
	updateInterest();
}

void Connection::updateInterest()
{
	uint32_t interest = (readingPaused_ ? 0 : zt::ThinRunner::Read) |
		(socket_.wantsWrite() ? zt::ThinRunner::Write : 0);
	if (interest == interest_)
		return;
	interest_ = interest;
	// A hang-up is still reported while reading is paused.
	runner_.changeSocket(socket_.fd(), interest);
}

}  // namespace courierd
