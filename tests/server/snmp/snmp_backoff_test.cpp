// The rest of a device whose SNMP reads time out: how long each rest lasts
// as the time-outs go on, that reads sent together lengthen it once, and
// that an answer ends it.
#include <gtest/gtest.h>

#include "platform/bedrock/sanitizers.h"
#include "server/app/heap_return.h"
#include "server/calc/snmp_rests.h"
#include "server/snmp/snmp_backoff.h"

namespace {

const SnmpBackoff::Device kDevice{0, 0x0100007f, 7};
const SnmpBackoff::Device kOther{0, 0x0200007f, 7};

// Each time-out comes as the rest before it ends: the rests double from
// 30 s up to 30 minutes and stay there.
TEST(SnmpBackoffTest, EachTimeOutAfterARestDoublesTheNextUpToHalfAnHour)
{
	const uint64_t expectedS[] = {30, 60, 120, 240, 480, 960, 1800, 1800, 1800};
	SnmpBackoff backoff;
	// The monotonic clock past 2^32 ms (fifty days up) as well.
	for (uint64_t nowMs : {uint64_t(1000), (uint64_t(1) << 32) - 45000}) {
		backoff.answered(kDevice);
		for (uint64_t restS : expectedS) {
			backoff.timedOut(kDevice, nowMs);
			EXPECT_EQ(backoff.restsUntilMs(kDevice, nowMs), nowMs + restS * 1000) << restS;
			EXPECT_TRUE(backoff.resting(kDevice, nowMs + restS * 1000 - 1)) << restS;
			nowMs += restS * 1000;
			EXPECT_FALSE(backoff.resting(kDevice, nowMs)) << restS;
			EXPECT_EQ(backoff.restsUntilMs(kDevice, nowMs), 0u) << restS;
		}
		EXPECT_FALSE(backoff.resting(kOther, nowMs - 1)) << "another device never rested";
	}
}

TEST(SnmpBackoffTest, ReadsThatTimeOutDuringARestDoNotLengthenIt)
{
	SnmpBackoff backoff;
	backoff.timedOut(kDevice, 0);
	backoff.timedOut(kDevice, 10);
	backoff.timedOut(kDevice, SnmpRests::kFirstRestMs - 1);
	EXPECT_EQ(backoff.restsUntilMs(kDevice, 0), SnmpRests::kFirstRestMs);
}

TEST(SnmpBackoffTest, AnAnswerEndsTheRestAndTheNextTimeOutStartsOver)
{
	SnmpBackoff backoff;
	uint64_t nowMs = 0;
	for (int i = 0; i < 8; ++i) {
		backoff.timedOut(kDevice, nowMs);
		nowMs = backoff.restsUntilMs(kDevice, nowMs);
	}
	backoff.timedOut(kDevice, nowMs);
	backoff.answered(kDevice);
	EXPECT_FALSE(backoff.resting(kDevice, nowMs));
	EXPECT_EQ(backoff.restingCount(), 0u);
	backoff.timedOut(kDevice, nowMs);
	EXPECT_EQ(backoff.restsUntilMs(kDevice, nowMs), nowMs + SnmpRests::kFirstRestMs);
}

// Under the sanitizers their own allocator stands in for the C library's,
// whose figures this test reads.
#if !defined(WARDEX_ADDRESS_SANITIZER) && !defined(WARDEX_THREAD_SANITIZER)
// A store of devices that answer no SNMP rests every one of them, for as
// long as the server runs: each costs one small block (80 bytes when the
// rest was kept in two 64-bit words).
TEST(SnmpBackoffTest, ARestingDeviceTakesOneSmallBlock)
{
	constexpr uint32_t kDevices = 2000;
	SnmpBackoff backoff;
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	const size_t before = heapFigures().inUse;
	for (uint32_t i = 0; i < kDevices; ++i)
		backoff.timedOut(SnmpBackoff::Device{0, 0x0100007f + (i << 8), 7}, 1000);
	EXPECT_EQ(backoff.restingCount(), kDevices);
	EXPECT_LE((heapFigures().inUse - before) / kDevices, 72u) << "a 64-byte block, and room for little else";
}
#endif

}  // namespace
