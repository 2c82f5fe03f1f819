// The requests' own CPU beside wardex's background work: a figure where the
// background is a small part of what was measured, none where it is most of
// it (a busy drawn store), never a 0 that reads as free requests.
#include "bench/own_cpu.h"

#include <gtest/gtest.h>

namespace {

struct Case {
	const char* what;
	double cpuSeconds, wallSeconds, backgroundShare;
	unsigned requests;
	bool readable;
	double ownMs;  // per request, when readable
};

const Case kCases[] = {
	{"a quiet server: nearly all of the CPU is the requests'", 0.1, 0.2, 0.05, 50, true, 1.8},
	{"no background at all", 0.05, 0.1, 0, 50, true, 1.0},
	{"the background half of the CPU: still read", 0.2, 0.5, 0.2, 10, true, 10.0},
	{"a store whose background takes 96 % of a core", 0.9, 1.0, 0.96, 50, false, 0},
	{"the background a little more than half", 0.2, 0.5, 0.21, 10, false, 0},
	{"no requests answered", 0.1, 0.2, 0.05, 0, false, 0},
	{"no CPU read", 0, 0.2, 0.05, 50, false, 0},
};

TEST(OwnCpu, ReadOnlyWhereTheBackgroundLeavesAFigure)
{
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.what);
		const std::optional<double> own = bench::ownCpuMsPerRequest(c.cpuSeconds, c.wallSeconds, c.backgroundShare,
			c.requests);
		ASSERT_EQ(own.has_value(), c.readable);
		if (own) {
			EXPECT_NEAR(*own, c.ownMs, 1e-9);
		}
	}
}

}  // namespace
