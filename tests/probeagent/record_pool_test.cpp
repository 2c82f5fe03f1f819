// The agent's recycled request records: given back, taken again, bounded.
#include <gtest/gtest.h>

#include <vector>

#include "probeagent/record_pool.h"

namespace {

using probeagent::RecordPool;

// Takes three records from a pool that keeps at most two spare, gives all back, and checks by
// count and address that two were kept and that the next take reuses one.
TEST(RecordPoolTest, GivenRecordsAreTakenAgainUpToTheBound)
{
	RecordPool pool(128, 2);
	std::vector<void*> taken{pool.take(), pool.take(), pool.take()};
	EXPECT_EQ(pool.spare(), 0u);
	for (void* record : taken)
		pool.give(record);
	EXPECT_EQ(pool.spare(), 2u) << "the third went back to the heap";
	void* again = pool.take();
	EXPECT_TRUE(again == taken[0] || again == taken[1]) << "a spare record is taken before a new one";
	EXPECT_EQ(pool.spare(), 1u);
	pool.give(again);
}

}  // namespace
