/*
 * Keeps queued bytes as runs in stream order, charged at the back and settled from the front.
 * Offsets must not go back, as a run's start is computed as end minus bytes.
 */
#include "platform/courierd/queue_ledger.h"

#include <algorithm>

namespace courierd {

void QueueLedger::charge(uint64_t sender, uid_t user, uint64_t bytes, uint64_t end, uint64_t owed)
{
	if (sender == kOwedByNobody)
		unowed_ += bytes;
	if (!entries_.empty() && entries_.back().sender == sender) {
		entries_.back().bytes += bytes;
		entries_.back().owed += owed;
		entries_.back().end = end;
		return;
	}
	entries_.push_back({sender, user, bytes, owed, end});
}

void QueueLedger::settle(uint64_t written, const Repay& repay)
{
	while (!entries_.empty()) {
		Entry& e = entries_.front();
		uint64_t start = e.end - e.bytes;
		if (written <= start)
			return;
		// A long run of one sender is paid as it goes out, not only at its end.
		uint64_t taken = std::min(written, e.end) - start;
		uint64_t left = e.bytes - taken;
		// Rounds the remaining debt up, so the parts paid add up to exactly what was owed. With 3
		// bytes owing 10, taking 1 leaves (10 * 2 + 2) / 3 = 7 and pays 3; the last 2 bytes pay 7.
		uint64_t owedLeft = left == 0 ? 0 : (e.owed * left + e.bytes - 1) / e.bytes;
		uint64_t paid = e.owed - owedLeft;
		e.bytes = left;
		e.owed = owedLeft;
		uint64_t sender = e.sender;
		uid_t user = e.user;
		if (e.bytes == 0)
			entries_.pop_front();
		if (sender == kOwedByNobody)
			unowed_ -= taken;
		else
			repay(sender, user, paid);
	}
}

void QueueLedger::settleAll(const Repay& repay)
{
	// Emptied before the calls, so repay already sees an empty ledger.
	std::deque<Entry> entries;
	entries.swap(entries_);
	unowed_ = 0;
	for (const Entry& e : entries)
		if (e.sender != kOwedByNobody)
			repay(e.sender, e.user, e.owed);
}

}  // namespace courierd
