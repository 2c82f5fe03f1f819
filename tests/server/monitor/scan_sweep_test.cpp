// The address sweep of a discovery run: passes, addresses per step, the cap
// on pending requests and the end 3 s after the last step.
#include "server/monitor/scan_sweep.h"
#include "tests/server/monitor/monitor_fixture.h"

namespace monitortest {
namespace {

// Runs an address sweep on the fixture's manual clock and checks what it sends and when it ends.
// sweep() builds one whose handlers write to echoed, probed and ended through this, so it must not
// outlive its test; each test keeps it in a local. A test calls start(), moves the clock and reads
// hooks.requests, while targets() turns the ping targets back to host order.
class ScanSweepTest : public MonitorTest {
protected:
	std::unique_ptr<ScanSweep> sweep(uint32_t first, uint32_t last, ScanSweep::Mode mode = ScanSweep::Mode::Fast,
		std::vector<uint32_t> skipped = {})
	{
		ScanSweep::Handlers handlers;
		handlers.echo = [this](uint32_t address, const zt::message&) { echoed.push_back(address); };
		handlers.probed = [this](uint32_t, const ProbeResult&) { probed++; };
		handlers.ended = [this] { ended = true; };
		return std::make_unique<ScanSweep>(ScanSweep::Range{first, last}, mode, 0, map(kProbes), std::move(skipped),
			std::move(handlers), &catalogue->services());
	}
	// Host-order targets of the echoes sent so far.
	std::vector<uint32_t> targets() const
	{
		std::vector<uint32_t> out;
		for (const HeldRequest& r : hooks.requests)
			out.push_back(ntohl(r.msg.get<zt::Be32>(probebus::kPingTarget).value));
		return out;
	}

	std::vector<uint32_t> echoed;
	uint32_t probed = 0;
	bool ended = false;
};

constexpr uint32_t kBase = 0x7f000001;  // 127.0.0.1

// Pass 0 sends all 4 at 0 ms. Passes 1 and 2 send one address per 100 ms step, 8 more by 800 ms,
// which makes 12. The end is due 3000 ms after that last step, so 2990 ms is still too early.
TEST_F(ScanSweepTest, FastSweepOfFourAddressesSendsThreePassesThenEnds)
{
	auto s = sweep(kBase, kBase + 3);
	s->start();
	EXPECT_EQ(targets(), (std::vector<uint32_t>{kBase, kBase + 1, kBase + 2, kBase + 3})) << "pass 0: one step";
	clock.advance(100);
	EXPECT_EQ(hooks.requests.size(), 5u) << "later passes: one address per step";
	clock.advance(700);
	EXPECT_EQ(hooks.requests.size(), 12u);
	EXPECT_EQ(s->pass(), 3u);
	clock.advance(2990);
	EXPECT_FALSE(ended);
	clock.advance(10);
	EXPECT_TRUE(ended);
	for (const HeldRequest& r : hooks.requests)
		EXPECT_EQ(r.msg.get<std::vector<uint32_t>>(zt::SYS_TO), std::vector<uint32_t>{22});
}

TEST_F(ScanSweepTest, AnsweredEchoesReachTheRunAndLeaveThePendingSet)
{
	auto s = sweep(kBase, kBase + 1);
	s->start();
	EXPECT_EQ(s->pending(), 2u);
	hooks.answerAll(echoAnswered());
	EXPECT_EQ(echoed, (std::vector<uint32_t>{kBase, kBase + 1}));
	EXPECT_EQ(s->pending(), 0u);
}

// Counting past 0xffffffff wraps to 0, so an address never exceeds this range's last one. Two
// addresses in three passes give 6 requests.
TEST_F(ScanSweepTest, RangeEndingAtTheTopAddressEnds)
{
	auto s = sweep(0xfffffffe, 0xffffffff);
	s->start();
	clock.advance(10000);
	EXPECT_TRUE(ended);
	EXPECT_EQ(hooks.requests.size(), 6u);
}

TEST_F(ScanSweepTest, ReversedRangeSendsNothingAndEndsAfterThePasses)
{
	auto s = sweep(kBase + 5, kBase);
	s->start();
	clock.advance(200);
	EXPECT_FALSE(ended);
	clock.advance(3000);
	EXPECT_TRUE(ended);
	EXPECT_TRUE(hooks.requests.empty());
}

TEST_F(ScanSweepTest, OldestEchoIsDroppedAtTheCap)
{
	// Four addresses a step, at the start and in 49 steps, make 200. Nothing answers them, so only
	// dropping old ones holds the pending set at 99.
	auto s = sweep(kBase, kBase + 199);
	s->start();
	clock.advance(100 * 49);
	EXPECT_EQ(hooks.requests.size(), 200u);
	EXPECT_EQ(s->pending(), 99u);
	EXPECT_TRUE(*hooks.requests[0].cancelled);
	EXPECT_FALSE(*hooks.requests[199].cancelled);
}

TEST_F(ScanSweepTest, ReliableSweepRunsEveryProbeOnEachAddressOncePerSecond)
{
	std::vector<uint32_t> skipped;
	AMsgMap* probes = map(kProbes);
	// With all but http and dns skipped, a step sends two requests for its one address, and
	// requests[3] is the second address's dns request.
	for (BaseObject* o = probes->next(nullptr); o; o = probes->next(o))
		if (o->name != "http" && o->name != "dns")
			skipped.push_back(o->id);
	auto s = sweep(kBase, kBase + 1, ScanSweep::Mode::Reliable, skipped);
	s->start();
	EXPECT_EQ(hooks.requests.size(), 2u);
	EXPECT_EQ(s->pending(), 2u);
	clock.advance(1000);
	EXPECT_EQ(hooks.requests.size(), 4u);
	EXPECT_EQ(ntohl(hooks.requests[3].msg.get<zt::Be32>(probebus::kResolveServer).value), kBase + 1);
	clock.advance(1000 + 3000);
	EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace monitortest
