// Whose bytes wait in one connection's outgoing queue. A client's frames that
// the broker forwarded stay the client's debt until the receiver has taken
// them, so that the broker can hold back the client that floods a peer
// instead of dropping the peer that cannot keep up. The frames of services
// and of the broker itself (replies, notifications) are owed by nobody: they
// are counted as what waits for the receiver, to bound what one user leaves
// unread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>

namespace courierd {

class QueueLedger {
public:
	// Told of each debt that is paid: the sending connection's id, its user
	// and the debt of what the receiver took (or what went with it).
	using Repay = std::function<void(uint64_t sender, uid_t user, uint64_t bytes)>;

	// The sender of frames nobody owes (connection ids start at 1).
	static constexpr uint64_t kOwedByNobody = 0;

	// Notes bytes of sender's queued so that they end at offset end of the
	// queue's stream (counted from the connection's first byte), owing owed
	// (at least bytes); sender kOwedByNobody for frames that are nobody's
	// debt.
	void charge(uint64_t sender, uid_t user, uint64_t bytes, uint64_t end, uint64_t owed);
	// Repays what lies before written, the stream offset the peer has taken
	// up to, the debt of a run taken in part in proportion; the bytes owed
	// by nobody it took are only counted off.
	void settle(uint64_t written, const Repay& repay);
	// Repays everything: the queue is gone.
	void settleAll(const Repay& repay);
	bool empty() const { return entries_.empty(); }
	// Bytes owed by nobody that the peer has not taken yet.
	uint64_t unowed() const { return unowed_; }

private:
	struct Entry {
		uint64_t sender;
		uid_t user;
		uint64_t bytes;  // of the stream, not yet taken
		uint64_t owed;   // the debt of those bytes
		uint64_t end;
	};
	// In queue order; a sender's frames that follow each other share one
	// entry, so a flood costs one entry, not one a frame.
	std::deque<Entry> entries_;
	uint64_t unowed_ = 0;
};

}  // namespace courierd
