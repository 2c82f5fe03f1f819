// The statistics sampler of the Server Configuration: traffic rates from the
// datagram counters and the time-zone history, sampled every 3000 ms.
#include <gtest/gtest.h>

#include "server/rules/stats_sampler.h"
#include "tests/server/rules/rules_fixture.h"

namespace rulestest {
namespace {

class SamplerTest : public RulesTest {
protected:
	void SetUp() override
	{
		start();
		sampler().setTimezoneSource([this] { return offset; });
		sampler().sample();  // the reference point of the next rates
	}
	StatsSampler& sampler() { return static_cast<SrvConfigurations*>(map(kServerConfigurationType))->sampler(); }

	int offset = 0;  // seconds east of UTC the sampler sees
};

TEST_F(SamplerTest, RatesAreBitsPerSecondOfTheDatagramsSince)
{
	EXPECT_TRUE(sampler().isRunning());
	TrafficValues before = traffic.values();
	traffic.countSent(1500);
	traffic.countSent(1500);
	traffic.countSent(0);  // counts nothing
	traffic.countReceived(750);
	traffic.countReceived(0);
	EXPECT_EQ(traffic.values()[0] - before[0], 3000u);
	EXPECT_EQ(traffic.values()[1] - before[1], 750u);
	EXPECT_EQ(traffic.values()[5] - before[5], 3750u);
	EXPECT_EQ(traffic.values()[7] - before[7], 3u);

	clock.advance(kStatsSampleMs);        // the sampler's own timer
	EXPECT_EQ(config()->statsTx, 8000u);  // 3000 bytes in 3 s
	EXPECT_EQ(config()->statsRx, 2000u);  // 750 bytes in 3 s
	EXPECT_EQ(sampler().rates()[7], 3u * 8000 / kStatsSampleMs);

	// A sample less than 1 ms after the last keeps the rates.
	traffic.countSent(100000);
	sampler().sample();
	EXPECT_EQ(config()->statsTx, 8000u);

	clock.advance(kStatsSampleMs);
	EXPECT_EQ(config()->statsTx, 100000u * 8000 / kStatsSampleMs);
}

TEST_F(SamplerTest, RatesAreNeitherStoredNorNotified)
{
	size_t stores = rows.storeCount();
	traffic.countSent(1000);
	clock.advance(kStatsSampleMs);
	EXPECT_NE(config()->statsTx, 0u);
	EXPECT_EQ(rows.storeCount(), stores);
	EXPECT_EQ(map(kServerConfigurationType)->notifier().pendingCount(), 0u);
}

TEST_F(SamplerTest, TimeZoneChangesAreKeptAsTheLastFiftyPairs)
{
	std::vector<uint32_t> history = config()->timeZoneHistory;
	ASSERT_EQ(history.size(), 2u) << "the first sample notes the zone";
	EXPECT_EQ(history[1], 0u);

	size_t stores = rows.storeCount();
	clock.advance(kStatsSampleMs);
	EXPECT_EQ(config()->timeZoneHistory, history) << "same zone: nothing appended";
	EXPECT_EQ(rows.storeCount(), stores);

	offset = -3600;
	clock.advance(kStatsSampleMs);
	history = config()->timeZoneHistory;
	ASSERT_EQ(history.size(), 4u);
	EXPECT_EQ(history[2], uint32_t(zt::wallSeconds()));
	EXPECT_EQ(history[3], uint32_t(-3600));
	EXPECT_EQ(rows.storeCount(), stores + 1) << "a change is stored";

	for (int i = 1; i <= 51; i++) {
		offset = i * 60;
		clock.advance(kStatsSampleMs);
	}
	history = config()->timeZoneHistory;
	ASSERT_EQ(history.size(), kTimeZoneHistoryValues);
	EXPECT_EQ(history.back(), 51u * 60);
	EXPECT_EQ(history[1], 2u * 60) << "the oldest pairs dropped";
}

TEST_F(SamplerTest, StopsWithTheMaps)
{
	StatsSampler& running = sampler();
	map(kServerConfigurationType)->stop();
	EXPECT_FALSE(running.isRunning());
	catalogue->teardown();
	clock.advance(10 * kStatsSampleMs);  // no timer of a freed map fires
}

}  // namespace
}  // namespace rulestest
