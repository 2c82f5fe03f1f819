// Counter differences between readings and rates over the time between
// runs, as pure updates and through the memory of an expression's nodes.
#include <vector>

#include "platform/courier/clock.h"
#include "server/calc/counter_calcs.h"
#include "tests/server/calc/calc_fixture.h"

namespace calctest {
namespace {

struct CounterCase {
	std::vector<double> readings;
	std::vector<double> diff32;
	std::vector<double> diff64;
};

const CounterCase kCounterCases[] = {
	{{100, 150, 170}, {0, 50, 20}, {0, 50, 20}},
	// A 32-bit counter wraps; a 64-bit one has gone back, so it restarted.
	{{4294967200.0, 4294967290.0, 20}, {0, 90, 26}, {0, 90, 20}},
	// Restart: the wrapped difference is far above ten times the previous one.
	{{1000, 1100, 5}, {0, 100, 5}, {0, 100, 5}},
	{{4294967290.0, 4}, {0, 4}, {0, 4}},
	// The reading 4294967295 leaves the counter as if it had none.
	{{4294967295.0, 10}, {0, 0}, {0, 0}},
	// Readings of a 64-bit counter above 2^32 are differences, not stuck at 0.
	{{5000000000.0, 5000001000.0, 5000003000.0}, {0, 0, 0}, {0, 1000, 2000}},
};

class Counters : public CalcFixture {
protected:
	std::vector<double> run(const char* text, const std::vector<double>& readings)
	{
		services.readings = readings;
		ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), text);
		std::vector<double> results;
		for (size_t i = 0; i < readings.size(); ++i) {
			results.push_back(next(*compiled).number);
			afterAnswerTime();
		}
		return results;
	}
};

TEST_F(Counters, DiffOfReadingsThroughOneNodesMemory)
{
	for (const CounterCase& c : kCounterCases) {
		EXPECT_EQ(run("diff32(oid(\"c\"))", c.readings), c.diff32) << c.readings.front();
		EXPECT_EQ(run("diff64(oid(\"c\"))", c.readings), c.diff64) << c.readings.front();
	}
}

TEST(CounterDelta, TenTimesThePreviousDifferenceDoesNotOverflow)
{
	CounterDelta c;
	c.update(0);
	c.update(2000000000u);                            // previous difference 2e9: ten times is above 2^32
	EXPECT_EQ(c.update(1000u), 1000u - 2000000000u);  // the wrap stands
	CounterDelta wide;
	wide.update64(0);
	wide.update64(UINT64_MAX / 4);
	EXPECT_EQ(wide.update64(5), 5 - UINT64_MAX / 4);
}

TEST_F(Counters, RateOverTheSecondsBetweenRuns)
{
	zt::ManualClock clock;
	zt::setClock(&clock);
	ref<CompiledExpr> perSecond = language.compile(device.get(), link.get(), "rate(10)");
	ref<CompiledExpr> perMinute = language.compile(device.get(), link.get(), "rate(10, 60)");
	EXPECT_EQ(next(*perSecond).number, 0);
	EXPECT_EQ(next(*perMinute).number, 0);
	clock.advance(2000);
	EXPECT_EQ(next(*perSecond).number, 5);
	EXPECT_EQ(next(*perMinute).toText(), "0.08333333333");
	// No time between two runs: the division gives an infinity.
	EXPECT_EQ(next(*perSecond).toText(), "inf");
	zt::setClock(nullptr);
}

TEST_F(Counters, UsersOfOneTextShareTheMemory)
{
	services.readings = {100, 130};
	ref<CompiledExpr> first = language.compile(device.get(), link.get(), "diff32(oid(\"c\"))");
	ref<CompiledExpr> second = language.compile(device.get(), link.get(), "diff32(oid(\"c\"))");
	EXPECT_EQ(first.get(), second.get());
	EXPECT_EQ(next(*first).number, 0);
	afterAnswerTime();
	EXPECT_EQ(next(*second).number, 30);
}

}  // namespace
}  // namespace calctest
