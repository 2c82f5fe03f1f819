// Shared values by key: made on first use, gone with their last holder, or
// kept for the cache's keep time.
#include <gtest/gtest.h>

#include "base/object/cache.h"
#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"

namespace {

// The count of live values is shared by the tests, which works because each one ends with its
// values gone.
struct Counted : CachedValue {
	explicit Counted(int k) : key(k) { alive++; }
	~Counted() override { alive--; }
	int key;
	static int alive;
};
int Counted::alive = 0;

using TestCache = Cache<int, Counted>;

// The function runs when a lookup finds no value for the key. keep is in seconds, while the test
// clock advances in milliseconds.
TestCache* newCache(uint32_t keep)
{
	return new TestCache(keep, [](const int& k) { return new Counted(k); });
}

TEST(Cache, EqualKeysShareOneValueThatLeavesWithItsLastHolder)
{
	ref<TestCache> cache(newCache(0));
	ref<Counted> a(cache->lookup(7));
	ref<Counted> b(cache->lookup(7));
	EXPECT_EQ(a.get(), b.get());
	EXPECT_EQ(cache->size(), 1u);
	a.reset();
	EXPECT_EQ(cache->size(), 1u);
	b.reset();
	EXPECT_EQ(cache->size(), 0u) << "keep time 0: the last release frees the entry at once";
	EXPECT_EQ(Counted::alive, 0);
	ref<Counted> c(cache->lookup(7));
	EXPECT_EQ(Counted::alive, 1) << "a lookup after the last release makes a new value";
}

TEST(Cache, KeepTimeHoldsReleasedValuesUntilTheTimerPassesTheirExpiry)
{
	zt::ThinRunner runner;
	zt::ManualClock clock;
	ref<TestCache> cache(newCache(60));
	Counted* first = cache->lookup(1);
	// A temporary holder takes the value and drops it, which starts the keep time; the plain
	// pointer remains for comparison.
	ref<Counted>(first).reset();  // held once and let go
	clock.advance(30 * 1000);
	ref<Counted> again(cache->lookup(1));
	EXPECT_EQ(again.get(), first) << "still findable within the keep time";
	again.reset();
	// The last release came at 30 s, so the value expires at 90 s; the clock has now moved 160 s.
	clock.advance(130 * 1000);
	EXPECT_EQ(cache->size(), 0u);
	EXPECT_EQ(Counted::alive, 0);
}

TEST(Cache, DestroyingACacheLeavesHeldValuesUsable)
{
	ref<TestCache> cache(newCache(0));
	ref<Counted> held(cache->lookup(3));
	// Capture starts just before the cache goes, so the one line is the destructor's.
	zt::LogCapture log;
	cache.reset();
	std::vector<std::string> warnings = log.lines(zt::LogLevel::Warning);
	ASSERT_EQ(warnings.size(), 1u) << log.text();
	EXPECT_EQ(warnings[0].rfind("CacheBase: destructing cache that is not empty 1 ", 0), 0u) << warnings[0];
	EXPECT_EQ(held->key, 3);
	held.reset();
	EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
