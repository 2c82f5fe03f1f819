#include "platform/courierd/queue_ledger.h"

namespace courierd {

void QueueLedger::charge(uint64_t sender, uid_t user, uint64_t bytes, uint64_t end)
{
	if (!entries_.empty() && entries_.back().sender == sender) {
		entries_.back().bytes += bytes;
		entries_.back().end = end;
		return;
	}
	entries_.push_back({sender, user, bytes, end});
}

void QueueLedger::settle(uint64_t written, const Repay& repay)
{
	while (!entries_.empty()) {
		Entry& e = entries_.front();
		uint64_t start = e.end - e.bytes;
		if (written <= start)
			return;
		// A long run of one sender is paid as it goes out, not only at its end.
		uint64_t paid = (written < e.end ? written : e.end) - start;
		e.bytes -= paid;
		uint64_t sender = e.sender;
		uid_t user = e.user;
		if (e.bytes == 0)
			entries_.pop_front();
		repay(sender, user, paid);
	}
}

void QueueLedger::settleAll(const Repay& repay)
{
	std::deque<Entry> entries;
	entries.swap(entries_);
	for (const Entry& e : entries)
		repay(e.sender, e.user, e.bytes);
}

}  // namespace courierd
