// One peer of the broker: its framed socket with the outgoing queue, the
// runner's interest in it, and what the handshake settled (number, served
// numbers, identity). Holds no routing logic; the broker decides.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/courier/frame.h"
#include "platform/courier/runner.h"
#include "platform/courierd/hello_reader.h"
#include "platform/courierd/queue_ledger.h"
#include "platform/courierd/stamp_cache.h"
#include "platform/courierd/user_share.h"
#include "platform/courierd/users.h"

namespace courierd {

// The peer's user id, from the kernel (SO_PEERCRED); uid_t(-1) when unknown.
uid_t peerUidOf(int fd);

class Connection {
public:
	// Takes over fd (connected, non-blocking) and watches it for reading;
	// events go to callback. id is the broker's handle for the connection,
	// peerUid the user on its other end; its hello may take up to
	// maxHelloFrame bytes, later frames up to maxFrame.
	Connection(zt::ThinRunner& runner, int fd, uint64_t id, uid_t peerUid, uint32_t maxHelloFrame, uint32_t maxFrame,
		zt::ThinRunner::SocketCallback callback);
	~Connection();  // stops watching and closes the socket
	Connection(const Connection&) = delete;
	Connection& operator=(const Connection&) = delete;

	uint64_t id() const { return id_; }
	int fd() const { return socket_.fd(); }
	uid_t peerUid() const { return peerUid_; }

	// Queues a frame (length prefix included); inside a turn of the runner it
	// is written by the next flush, outside one at once. False when the peer
	// is gone or the queue holds more than maxQueue bytes it did not take.
	bool send(std::string frame, uint64_t maxQueue);
	bool wantsWrite() const { return socket_.wantsWrite(); }
	// Writes queued bytes; false when the peer is gone.
	bool flush();
	// Before the hello: its frame alone. After: every whole frame there is.
	HelloReader::Status readHello(std::string& payload) { return hello_.read(socket_.fd(), payload); }
	// Each payload is a view into the input buffer, valid during the call.
	zt::FrameSocket::ReadStatus readFrames(const std::function<void(std::string_view payload)>& onFrame,
		size_t maxBytes)
	{
		return socket_.readFrames(onFrame, maxBytes);
	}
	// During readFrames' onFrame: the whole frame of payload when its memory
	// may be taken over (a large frame), else empty.
	std::string takeFrame(std::string_view payload) { return socket_.takeFrame(payload); }
	uint64_t queuedBytes() const { return socket_.queuedBytes(); }
	// Offsets in the stream of everything ever queued to the peer: the end of
	// what was queued, and of what the peer has taken.
	uint64_t queuedEnd() const { return queuedEnd_; }
	uint64_t takenEnd() const { return queuedEnd_ - socket_.queuedBytes(); }
	// Stops or resumes reading from the peer (writing goes on).
	void pauseReading(bool paused);
	bool readingPaused() const { return readingPaused_; }
	// The memory the broker keeps for this peer: the buffers of input not yet
	// a whole frame and of output not yet written, at their whole size.
	uint64_t heldBytes() const { return hello_.heldBytes() + socket_.heldBytes(); }

	// Settled by the handshake.
	bool greeted = false;
	uint32_t number = 0;           // connection number, 0 until greeted
	std::vector<uint32_t> served;  // numbers this peer serves, in hello order
	Identity identity;

	// The broker's bookkeeping: the held bytes it last counted for this
	// connection, the share of its user, and the end of the time it has to
	// say hello.
	uint64_t accounted = 0;
	UserShare* share = nullptr;
	zt::Timer helloDeadline;

	// The stamps last put on a frame this peer sent: a walk's requests (or
	// its replies) follow each other from one peer with the same ones.
	StampCache stamps;

	// Who the frames in this peer's queue came from, and the bytes of this
	// peer's frames that wait in the queues of others.
	QueueLedger ledger;
	uint64_t owes = 0;

	// Notifications dropped for this client while its user left too much
	// unread, not yet told to it; whether a drop was ever logged for it.
	uint32_t lostNotifications = 0;
	bool lossLogged = false;

	// Listed for the flush at the end of the runner's turn.
	bool flushListed = false;

	// Marked for closing; it is closed once the current event is handled, so
	// that nothing still in use is freed under the caller.
	bool doomed = false;

private:
	void updateInterest();

	zt::ThinRunner& runner_;
	zt::FrameSocket socket_;
	HelloReader hello_;
	uint64_t id_;
	uid_t peerUid_;
	uint64_t queuedEnd_ = 0;
	bool readingPaused_ = false;
	uint32_t interest_ = zt::ThinRunner::Read;
};

}  // namespace courierd
