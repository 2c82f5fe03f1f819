// Storage for the agent's running requests, handed round again: a burst of
// probes takes its records from those the last burst gave back instead of
// from the heap, which was a good share of the agent's work per probe. Every
// record is of one size (the largest request's), so that one list serves
// every kind of request. At most a bound of spare records is kept; a longer
// burst's extra ones go back to the heap. A spare record is poisoned under
// AddressSanitizer, so that a use of a request after its end is still caught.
// Used on the agent's thread only.
#pragma once

#include <cstddef>
#include <vector>

namespace probeagent {

class RecordPool {
public:
	// Records of recordBytes each, aligned as operator new aligns; at most keep spare.
	RecordPool(size_t recordBytes, size_t keep);
	~RecordPool();
	RecordPool(const RecordPool&) = delete;
	RecordPool& operator=(const RecordPool&) = delete;

	// Uninitialised storage for one record: a spare one, else a new one.
	void* take();
	// Storage whose object is already destroyed; kept for the next take()
	// while fewer than keep are spare.
	void give(void* record);

	size_t recordBytes() const { return recordBytes_; }
	size_t spare() const { return spare_.size(); }

private:
	size_t recordBytes_;
	size_t keep_;
	std::vector<void*> spare_;
};

}  // namespace probeagent
