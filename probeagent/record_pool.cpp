// Recycled storage of the agent's requests.
#include "probeagent/record_pool.h"

#include <new>

#include "platform/bedrock/sanitizers.h"

#if defined(WARDEX_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define PROBEAGENT_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define PROBEAGENT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define PROBEAGENT_POISON(p, n) ((void)(p), (void)(n))
#define PROBEAGENT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace probeagent {

RecordPool::RecordPool(size_t recordBytes, size_t keep) : recordBytes_(recordBytes), keep_(keep)
{
	// Room for every spare up front: give() never holds more than keep, so its push_back cannot
	// reallocate or throw, even inside launch()'s catch block.
	spare_.reserve(keep);
}

RecordPool::~RecordPool()
{
	for (void* record : spare_) {
		PROBEAGENT_UNPOISON(record, recordBytes_);
		::operator delete(record);
	}
}

void* RecordPool::take()
{
	if (spare_.empty())
		return ::operator new(recordBytes_);
	// The record given back last is reused first.
	void* record = spare_.back();
	spare_.pop_back();
	PROBEAGENT_UNPOISON(record, recordBytes_);
	return record;
}

void RecordPool::give(void* record)
{
	// With keep at 1024, a record given back while 1024 lie spare goes to the allocator.
	if (spare_.size() >= keep_) {
		::operator delete(record);
		return;
	}
	// The caller has already run the destructor; under AddressSanitizer, touching the record
	// before take() is reported.
	PROBEAGENT_POISON(record, recordBytes_);
	spare_.push_back(record);
}

}  // namespace probeagent
