// The rest of a device whose SNMP reads time out: how long each rest lasts
// as the time-outs go on, that reads sent together lengthen it once, and
// that an answer ends it.
#include <gtest/gtest.h>

#include "platform/bedrock/sanitizers.h"
#include "server/app/heap_return.h"
#include "server/calc/snmp_rests.h"
#include "server/snmp/snmp_backoff.h"
#include "tests/server/snmp/rested_devices.h"

namespace {

using snmptest::kAskedDevice;
using snmptest::kOtherAskedDevice;

// Each time-out comes as the rest before it ends: the rests double from
// 30 s up to 30 minutes and stay there.
TEST(SnmpBackoffTest, EachTimeOutAfterARestDoublesTheNextUpToHalfAnHour)
{
	const uint64_t expectedS[] = {30, 60, 120, 240, 480, 960, 1800, 1800, 1800};
	SnmpBackoff backoff;
	// The monotonic clock past 2^32 ms (fifty days up) as well.
	for (uint64_t nowMs : {uint64_t(1000), (uint64_t(1) << 32) - 45000}) {
		backoff.answered(kAskedDevice);
		for (uint64_t restS : expectedS) {
			backoff.timedOut(kAskedDevice, nowMs);
			EXPECT_EQ(backoff.restsUntilMs(kAskedDevice, nowMs), nowMs + restS * 1000) << restS;
			EXPECT_TRUE(backoff.resting(kAskedDevice, nowMs + restS * 1000 - 1)) << restS;
			nowMs += restS * 1000;
			EXPECT_FALSE(backoff.resting(kAskedDevice, nowMs)) << restS;
			EXPECT_EQ(backoff.restsUntilMs(kAskedDevice, nowMs), 0u) << restS;
		}
		EXPECT_FALSE(backoff.resting(kOtherAskedDevice, nowMs - 1)) << "another device never rested";
	}
}

TEST(SnmpBackoffTest, ReadsThatTimeOutDuringARestDoNotLengthenIt)
{
	SnmpBackoff backoff;
	backoff.timedOut(kAskedDevice, 0);
	backoff.timedOut(kAskedDevice, 10);
	backoff.timedOut(kAskedDevice, SnmpRests::kFirstRestMs - 1);
	EXPECT_EQ(backoff.restsUntilMs(kAskedDevice, 0), SnmpRests::kFirstRestMs);
}

TEST(SnmpBackoffTest, AnAnswerEndsTheRestAndTheNextTimeOutStartsOver)
{
	SnmpBackoff backoff;
	uint64_t nowMs = 0;
	for (int i = 0; i < 8; ++i) {
		backoff.timedOut(kAskedDevice, nowMs);
		nowMs = backoff.restsUntilMs(kAskedDevice, nowMs);
	}
	backoff.timedOut(kAskedDevice, nowMs);
	backoff.answered(kAskedDevice);
	EXPECT_FALSE(backoff.resting(kAskedDevice, nowMs));
	EXPECT_EQ(backoff.restingCount(), 0u);
	backoff.timedOut(kAskedDevice, nowMs);
	EXPECT_EQ(backoff.restsUntilMs(kAskedDevice, nowMs), nowMs + SnmpRests::kFirstRestMs);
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
