// The rest of a device whose SNMP reads time out: how long each rest lasts
// as the time-outs go on, that reads sent together lengthen it once, and
// that an answer ends it.
#include <gtest/gtest.h>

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
	uint64_t nowMs = 1000;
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

TEST(SnmpBackoffTest, ReadsThatTimeOutDuringARestDoNotLengthenIt)
{
	SnmpBackoff backoff;
	backoff.timedOut(kDevice, 0);
	backoff.timedOut(kDevice, 10);
	backoff.timedOut(kDevice, SnmpBackoff::kFirstRestMs - 1);
	EXPECT_EQ(backoff.restsUntilMs(kDevice, 0), SnmpBackoff::kFirstRestMs);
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
	EXPECT_EQ(backoff.restsUntilMs(kDevice, nowMs), nowMs + SnmpBackoff::kFirstRestMs);
}

}  // namespace
