// A run's estimate, progress and status text.
#include <gtest/gtest.h>

#include "server/discovery/run_status.h"

namespace {

constexpr uint32_t k10_0_0_1 = 0x0a000001;

TEST(RunEstimate, SecondsByRangeAndMode)
{
	// In mode 0 the 63 is 254 / 4 rounded down; in mode 1 each address counts 1000 ms, so 254 of
	// them and the fixed 60000 ms give 314 seconds. Parts of a second are dropped: one address in
	// mode 0 is 60200 ms and gives 60.
	struct Case {
		uint32_t first, last, mode;
		uint64_t seconds;
	} cases[] = {
		{k10_0_0_1, k10_0_0_1 + 253, 0, 117},  // (63 x 100 + 254 x 200 + 60000) / 1000
		{k10_0_0_1, k10_0_0_1 + 253, 1, 314},
		{k10_0_0_1, k10_0_0_1, 0, 60},
		{k10_0_0_1, k10_0_0_1, 1, 61},
		// The whole address space counts 2^32 addresses, not 0.
		{0, 0xffffffff, 1, 4294967356ull},
		{0, 0xffffffff, 0, 966367701ull},
	};
	for (const Case& c : cases)
		EXPECT_EQ(estimatedRunSeconds(c.first, c.last, c.mode), c.seconds)
			<< c.first << "-" << c.last << " mode " << c.mode;
}

TEST(RunProgress, PerCentOfTheEstimateGone)
{
	// 58 of 117 seconds are 49.57 per cent and count as 49. A total of 0 is taken as done and
	// gives 100.
	struct Case {
		uint64_t total;
		uint32_t start, now, percent;
	} cases[] = {
		{117, 1000, 1000, 0},
		{117, 1000, 1058, 49},
		{117, 1000, 1117, 100},
		{117, 1000, 5000, 100},  // over the estimate: stays at 100
		{117, 0, 5000, 0},       // not started
		{0, 1000, 1000, 100},
		{4294967356ull, 1000, 2000, 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(runProgress(c.total, c.start, c.now), c.percent) << c.total << " " << c.start << " " << c.now;
}

TEST(RunStatusText, ScanningWhilePassesRemainThenFinishing)
{
	struct Case {
		RunPosition position;
		uint32_t mode;
		const char* text;
	} cases[] = {
		{{false, 0, k10_0_0_1, k10_0_0_1, k10_0_0_1 + 9}, 0, ""},
		{{true, 0, k10_0_0_1 + 4, k10_0_0_1, k10_0_0_1 + 9}, 0, "scanning 10.0.0.5"},
		{{true, 2, k10_0_0_1, k10_0_0_1, k10_0_0_1 + 9}, 0, "scanning 10.0.0.1"},
		{{true, 3, k10_0_0_1, k10_0_0_1, k10_0_0_1 + 9}, 0, "finishing 10.0.0.1-10.0.0.10"},
		{{true, 1, k10_0_0_1, k10_0_0_1, k10_0_0_1 + 9}, 1, "finishing 10.0.0.1-10.0.0.10"},
		{{true, 0, k10_0_0_1, k10_0_0_1, k10_0_0_1}, 0, "scanning 10.0.0.1"},
		{{true, 3, k10_0_0_1, k10_0_0_1, k10_0_0_1}, 0, "finishing 10.0.0.1"},
		{{true, 3, 0x0a000000, 0x0a000000, 0x0a0000ff}, 0, "finishing 10.0.0.0/24"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(runStatusText(c.position, c.mode), c.text);
}

}  // namespace
