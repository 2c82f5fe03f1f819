// Delays from user numbers keep their size however large the number.
#include <gtest/gtest.h>

#include "server/calc/delays.h"

namespace {

// A list that ends before the index takes the fallback: one parameter with index 1 gives 5
// seconds, so 5000 ms. The 1e12 row expects the seconds to stop at 4294967295, the largest
// uint32_t, and then be multiplied by 1000.
TEST(Delays, CacheTimesInMilliseconds)
{
	struct Case {
		std::vector<CalcValue> params;
		size_t index;
		uint32_t fallback;
		uint64_t expectedMs;
	} cases[] = {
		{{CalcValue::ofText("1.3")}, 1, 5, 5000},
		{{CalcValue::ofText("1.3"), CalcValue::ofNumber(60)}, 1, 5, 60000},
		{{CalcValue::ofText("1.3"), CalcValue::ofNumber(60), CalcValue::ofNumber(10)}, 2, 300, 10000},
		// 5000000 seconds × 1000 is above 2^32 milliseconds.
		{{CalcValue::ofText("1.3"), CalcValue::ofNumber(5000000)}, 1, 5, 5000000000ull},
		{{CalcValue::ofText("1.3"), CalcValue::ofNumber(1e12)}, 1, 5, 4294967295000ull},
	};
	for (const Case& c : cases)
		EXPECT_EQ(secondsToMs(cacheSeconds(c.params, c.index, c.fallback)), c.expectedMs);
}

TEST(Delays, RandomStartDelayIsAPartOfTheInterval)
{
	EXPECT_EQ(randomStartDelayMs(60, 128), 30000u);
	// Just the low byte of the random number counts: 0x1ff acts as 255, giving 59765 ms, a little
	// short of the whole interval.
	EXPECT_EQ(randomStartDelayMs(60, 0x1ff), 60000u * 255 / 256);
	// A day's interval: 86400000 × 255 is above 2^32.
	EXPECT_EQ(randomStartDelayMs(86400, 255), 86400000ull * 255 / 256);
	EXPECT_EQ(randomStartDelayMs(4294967295u, 255), 4294967295000ull * 255 / 256);
}

}  // namespace
