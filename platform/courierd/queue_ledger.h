// Whose bytes wait in one connection's outgoing queue. A client's frames that
// the broker forwarded stay the client's debt until the receiver has taken
// them, so that the broker can hold back the client that floods a peer
// instead of dropping the peer that cannot keep up.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>

namespace courierd {

class QueueLedger {
public:
	// Told of each debt that is paid: the sending connection's id, its user
	// and the bytes the receiver took (or that went with it).
	using Repay = std::function<void(uint64_t sender, uid_t user, uint64_t bytes)>;

	// Notes bytes of sender's queued so that they end at offset end of the
	// queue's stream (counted from the connection's first byte).
	void charge(uint64_t sender, uid_t user, uint64_t bytes, uint64_t end);
	// Repays what lies before written, the stream offset the peer has taken
	// up to.
	void settle(uint64_t written, const Repay& repay);
	// Repays everything: the queue is gone.
	void settleAll(const Repay& repay);
	bool empty() const { return entries_.empty(); }

private:
	struct Entry {
		uint64_t sender;
		uid_t user;
		uint64_t bytes;
		uint64_t end;
	};
	// In queue order; a sender's frames that follow each other share one
	// entry, so a flood costs one entry, not one a frame.
	std::deque<Entry> entries_;
};

}  // namespace courierd
