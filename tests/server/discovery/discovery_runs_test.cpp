// Discovery runs: their schedule, their status, the commands that start and
// stop them, and discovery groups that run a few ranges at a time.
#include <algorithm>

#include "platform/courier/lstream.h"
#include "tests/server/discovery/discovery_fixture.h"

namespace discoverytest {
namespace {

// Drives discovery runs from outside, by client commands and a hand-moved clock, and reads back
// what the run objects show: scanning, nextScan, scanProgress and scanString. Discoveries added to
// their own map repeat by interval, while the start command of the map Local takes address pairs
// and makes single-time runs unless addToAuto is set. No echo is answered here, so runs end by
// their timers. newEchoes reports an echo once, from a cursor in the fixture, so a test drains it
// before it claims silence.
class DiscoveryRunsTest : public DiscoveryTest {};

// Echoes over two addresses end 3 s after their last pass; the run ends right after.
constexpr uint64_t kTwoAddressRunSeconds = 5;

TEST_F(DiscoveryRunsTest, AddedEnabledDiscoveryStartsAtOnceAndRepeatsEveryInterval)
{
	DiscoverInfo d = discovery("127.0.0.1", "127.0.0.2");
	d.interval = 600;
	uint32_t id = added(d);
	EXPECT_EQ(newEchoes(), (std::vector<std::string>{"127.0.0.1", "127.0.0.2"}));
	EXPECT_TRUE(run(id)->scanning);
	// The next start is counted from this start, not from the end of the run, so the run's own
	// length does not shift the schedule.
	EXPECT_EQ(run(id)->nextScan, now() + 600);
	seconds(kTwoAddressRunSeconds);
	EXPECT_FALSE(run(id)->scanning);
	EXPECT_EQ(run(id)->scanProgress, 100u);
	EXPECT_EQ(run(id)->scanString, "");
	// Throws away the echoes of the later passes; otherwise they would pass for the next run in
	// the check below.
	newEchoes();
	// 5 s have passed, so 600 - 5 - 1 = 594 more reach second 599, the last one before the repeat
	// is due.
	seconds(600 - kTwoAddressRunSeconds - 1);
	EXPECT_TRUE(newEchoes().empty());
	seconds(1);
	EXPECT_FALSE(newEchoes().empty()) << "the next run";
	EXPECT_TRUE(run(id)->scanning);
}

TEST_F(DiscoveryRunsTest, LoadedDiscoveryStartsAfterARandomPartOfItsInterval)
{
	// The delay is the interval, 3600 s by default, times the low byte of the random value over
	// 256: 128 gives 1800, 255 gives 3585.9 cut to 3585, 0x1ff keeps only its low byte 255 and
	// gives the same, and 0 means no wait.
	struct Case {
		uint32_t random, delay;
	} cases[] = {{128, 1800}, {255, 3585}, {0x1ff, 3585}, {0, 0}};
	for (const Case& c : cases) {
		rows.clear();
		restart();
		localMap = named<NetworkMap>(kNetMaps, "Local")->id;
		DiscoverInfo d = discovery("127.0.0.1", "127.0.0.1");
		// Added disabled and enabled by a change afterwards, so the restart below loads an enabled
		// discovery; the wait that follows lets a run begun by the change end first.
		d.enabled = false;
		uint32_t id = added(d);
		zt::message on;
		on.insert(key(TypeIndex::DiscoverInfo, "enabled"), true);
		on.insert(zt::OBJ_ID, id);
		call(kDiscoverInfos, zt::CMD_SETOBJ, on);
		seconds(kTwoAddressRunSeconds);
		hooks.randomValue = c.random;
		restart();
		seen = hooks.requests.size();
		// Loading does not start a run in place, not even with a delay of 0: the start waits for a
		// timer.
		EXPECT_FALSE(run(id)->scanning) << c.random;
		EXPECT_EQ(run(id)->nextScan, now() + c.delay) << c.random;
		if (c.delay > 0) {
			seconds(c.delay - 1);
			EXPECT_TRUE(newEchoes().empty()) << c.random;
			seconds(1);
		} else {
			// Moves no time but fires the timers that are already due.
			clock.advance(0);
		}
		EXPECT_FALSE(newEchoes().empty()) << c.random;
		EXPECT_TRUE(run(id)->scanning) << c.random;
	}
}

TEST_F(DiscoveryRunsTest, SingleTimeDiscoveryNeverReschedulesAndShowsHowItEndedUntilTheMapsNextRun)
{
	DiscoverInfo d = discovery("127.0.0.1", "127.0.0.2");
	d.scanNetworks = {ip("127.0.0.1"), ip("127.0.0.2")};
	ASSERT_FALSE(zt::isError(mapCommand(kDiscoverCommandStart, d)));
	ASSERT_EQ(runs().size(), 1u);
	uint32_t first = runs()[0]->id;
	EXPECT_TRUE(runs()[0]->singleTime);
	EXPECT_EQ(runs()[0]->nextScan, BADID) << "no schedule";
	EXPECT_FALSE(newEchoes().empty());
	seconds(kTwoAddressRunSeconds);
	ASSERT_EQ(runs().size(), 1u) << "the ended run stays readable";
	EXPECT_FALSE(runs()[0]->scanning);
	EXPECT_EQ(runs()[0]->scanProgress, 100u);
	// Unlike a repeating discovery, whose text goes empty at the end, a single-time one keeps its
	// result.
	EXPECT_EQ(runs()[0]->scanString, "found 0");
	newEchoes();
	// Two default intervals, long enough for a repeat to show if the run had been scheduled.
	seconds(7200);
	EXPECT_TRUE(newEchoes().empty());

	ASSERT_FALSE(zt::isError(mapCommand(kDiscoverCommandStart, d)));
	ASSERT_EQ(runs().size(), 1u) << "the map's next run takes the ended one's place";
	EXPECT_NE(runs()[0]->id, first);
	EXPECT_TRUE(runs()[0]->scanning);
	ASSERT_FALSE(zt::isError(mapCommand(kDiscoverCommandStop)));
	EXPECT_TRUE(runs().empty());
}

TEST_F(DiscoveryRunsTest, ARunLogsItsStartAndEndAsInfoAndItsStepsAsDebugLines)
{
	// Made before the add, because the start line is logged while the discovery is being added.
	zt::LogCapture capture;
	added(discovery("127.0.0.1", "127.0.0.2"));
	seconds(kTwoAddressRunSeconds);
	std::vector<std::string> info = capture.lines(zt::LogLevel::Info);
	ASSERT_EQ(info.size(), 2u) << capture.text();
	EXPECT_NE(info[0].find("start scan 127.0.0.1-127.0.0.2"), std::string::npos) << info[0];
	EXPECT_NE(info[1].find("discover over: 0"), std::string::npos) << info[1];
	EXPECT_FALSE(capture.lines(zt::LogLevel::Debug).empty()) << "the steps between";
}

TEST_F(DiscoveryRunsTest, TheStartLineSaysWhichAgentTheRunGoesThrough)
{
	uint32_t agent = addDevice("edge-router");
	const std::string agentText = "agent edge-router (device #" + std::to_string(agent) + ")";
	// An agent of 0 means this server even when the configuration names one; BADID hands the
	// choice to the configuration, where 0 again means this server. An id without a device is
	// still logged, with a note that there is none.
	const struct {
		uint32_t agentID;
		uint32_t configured;  // the configuration's agent, for a run's BADID
		std::string through;
	} cases[] = {
		{0, agent, "this server"},
		{agent, 0, agentText},
		{999, 0, "agent #999 (no such device)"},
		{BADID, agent, agentText},
		{BADID, 0, "this server"},
	};
	for (const auto& c : cases) {
		config()->agentID = c.configured;
		zt::LogCapture capture;
		DiscoverInfo d = discovery("127.0.0.1", "127.0.0.1");
		d.agentID = c.agentID;
		uint32_t id = added(d);
		std::vector<std::string> info = capture.lines(zt::LogLevel::Info);
		ASSERT_FALSE(info.empty()) << c.through;
		EXPECT_TRUE(info[0].ends_with("start scan 127.0.0.1-127.0.0.1 through " + c.through)) << info[0];
		zt::message gone;
		gone.insert(zt::OBJ_ID, id);
		ASSERT_FALSE(zt::isError(call(kDiscoverInfos, zt::CMD_REMOVEOBJ, gone)));
	}
}

TEST_F(DiscoveryRunsTest, ChangedIntervalReArmsFromNow)
{
	DiscoverInfo d = discovery("127.0.0.1", "127.0.0.1");
	uint32_t id = added(d);
	seconds(1000);
	zt::message change;
	change.insert(key(TypeIndex::DiscoverInfo, "interval"), uint32_t(100));
	change.insert(zt::OBJ_ID, id);
	ASSERT_FALSE(zt::isError(call(kDiscoverInfos, zt::CMD_SETOBJ, change)));
	// The new interval counts from the change: counted from the start at second 0 it would have
	// fallen due at second 100, 900 s ago.
	EXPECT_EQ(run(id)->nextScan, now() + 100);
	newEchoes();
	seconds(100);
	EXPECT_FALSE(newEchoes().empty());
}

TEST_F(DiscoveryRunsTest, DisablingStopsTheRunAndItsScheduleStartsNothing)
{
	uint32_t id = added(discovery("127.0.0.1", "127.0.0.2"));
	zt::message off;
	off.insert(key(TypeIndex::DiscoverInfo, "enabled"), false);
	off.insert(zt::OBJ_ID, id);
	ASSERT_FALSE(zt::isError(call(kDiscoverInfos, zt::CMD_SETOBJ, off)));
	EXPECT_FALSE(run(id)->scanning);
	newEchoes();
	seconds(7200);
	EXPECT_TRUE(newEchoes().empty());
	// Being disabled bars the schedule only; a start by hand still works, and so does the stop.
	EXPECT_FALSE(zt::isError(command(kDiscoverInfos, id, kDiscoverCommandStart))) << "command 32 runs it once";
	EXPECT_TRUE(run(id)->scanning);
	EXPECT_FALSE(zt::isError(command(kDiscoverInfos, id, kDiscoverCommandStop)));
	EXPECT_FALSE(run(id)->scanning);
}

TEST_F(DiscoveryRunsTest, RefusedChangesAndAdds)
{
	DiscoverInfo nowhere = discovery("127.0.0.1", "127.0.0.1");
	nowhere.netMapID = 999999;
	EXPECT_EQ(zt::getErrorText(addDiscovery(nowhere)), kUnknownMapText);
	EXPECT_TRUE(runs().empty());

	// Command 32 takes whole (first, last) pairs: anything else is refused, not done in part.
	for (const std::vector<uint32_t>& ranges : std::vector<std::vector<uint32_t>>{{}, {ip("127.0.0.2")},
			 {ip("127.0.0.1"), ip("127.0.0.1"), ip("127.0.0.3")}}) {
		DiscoverInfo partial = discovery("127.0.0.1", "127.0.0.1");
		partial.scanNetworks = ranges;
		zt::message reply = mapCommand(kDiscoverCommandStart, partial);
		EXPECT_EQ(zt::getError(reply), zt::ERR_BAD_ARGUMENT) << ranges.size() << " addresses";
		EXPECT_NE(zt::getErrorText(reply).find("pairs"), std::string::npos) << zt::getErrorText(reply);
		EXPECT_TRUE(runs().empty()) << ranges.size() << " addresses";
	}

	DiscoverInfo d = discovery("127.0.0.1", "127.0.0.1");
	d.scanNetworks = {ip("127.0.0.1"), ip("127.0.0.1")};
	mapCommand(kDiscoverCommandStart, d);
	ASSERT_EQ(runs().size(), 1u);
	zt::message change;
	change.insert(key(TypeIndex::DiscoverInfo, "interval"), uint32_t(5));
	change.insert(zt::OBJ_ID, runs()[0]->id);
	EXPECT_EQ(zt::getErrorText(call(kDiscoverInfos, zt::CMD_SETOBJ, change)), kDynamicDiscoveryText);
	EXPECT_EQ(runs()[0]->interval, 3600u);
	EXPECT_NE(zt::getErrorText(command(kDiscoverInfos, runs()[0]->id, 40)).find("not implemented"), std::string::npos);
}

TEST_F(DiscoveryRunsTest, GroupOfThreeRangesWithLimitOneRunsThemOneByOne)
{
	DiscoverInfo d;
	d.scanNetworks = {ip("127.0.1.1"), ip("127.0.1.2"), ip("127.0.2.1"), ip("127.0.2.2"), ip("127.0.3.1"),
		ip("127.0.3.2")};
	d.hops = 1;
	// With one slot the other ranges wait in a queue; each pass of the loop lets the current run
	// end and finds the next one already started.
	d.maxSimultaneous = 1;
	d.agentID = 0;
	ASSERT_FALSE(zt::isError(mapCommand(kDiscoverCommandStart, d)));
	const char* firsts[] = {"127.0.1.1", "127.0.2.1", "127.0.3.1"};
	for (const char* first : firsts) {
		ASSERT_EQ(scanningRuns().size(), 1u) << first;
		EXPECT_EQ(ipToText(scanningRuns()[0]->network.first), first);
		std::vector<std::string> echoes = newEchoes();
		EXPECT_NE(std::find(echoes.begin(), echoes.end(), first), echoes.end()) << first;
		seconds(kTwoAddressRunSeconds);
	}
	EXPECT_TRUE(scanningRuns().empty());
	EXPECT_EQ(runs().size(), 3u) << "each ended member shows how it ended";
}

TEST_F(DiscoveryRunsTest, StopCommandRemovesOnlySingleTimeDiscoveries)
{
	DiscoverInfo kept = discovery("127.0.0.1", "127.0.0.1");
	kept.scanNetworks = {ip("127.0.0.1"), ip("127.0.0.1")};
	// Makes the map command store a lasting discovery instead of a single-time run.
	kept.addToAuto = true;
	mapCommand(kDiscoverCommandStart, kept);
	uint32_t stored = added(discovery("127.0.0.5", "127.0.0.5"));
	DiscoverInfo once = kept;
	once.addToAuto = false;
	once.scanNetworks = {ip("127.0.0.9"), ip("127.0.0.9"), ip("127.0.0.10"), ip("127.0.0.10")};
	mapCommand(kDiscoverCommandStart, once);
	// One kept by addToAuto, one added directly and two single-time ones from the two pairs of
	// once; the stop takes the last two.
	ASSERT_EQ(runs().size(), 4u);
	ASSERT_FALSE(zt::isError(mapCommand(kDiscoverCommandStop)));
	ASSERT_EQ(runs().size(), 2u);
	for (DiscoverInfoWork* r : runs())
		EXPECT_FALSE(r->singleTime);
	EXPECT_NE(run(stored), nullptr);
	seconds(kTwoAddressRunSeconds);
	EXPECT_EQ(runs().size(), 2u) << "stored discoveries stay after their run";
}

TEST_F(DiscoveryRunsTest, StatusTextCountsDownWithTheEstimate)
{
	uint32_t id = added(discovery("127.0.0.1", "127.0.0.8"));
	EXPECT_EQ(run(id)->scanString, "scanning 127.0.0.1");
	EXPECT_EQ(run(id)->scanProgress, 0u);
	EXPECT_EQ(run(id)->estimatedSeconds(), 61u);  // (2 x 100 + 8 x 200 + 60000) / 1000
	seconds(2);
	EXPECT_EQ(run(id)->scanString, "finishing 127.0.0.1-127.0.0.8") << "three passes take 1.7 s";
	// Progress is elapsed time over the estimate, cut to whole percent: 200 / 61 = 3.2 gives 3
	// here, and 300 / 61 = 4.9 gives 4 a second later, not 5.
	EXPECT_EQ(run(id)->scanProgress, 3u);  // 2 s of 61
	seconds(1);
	EXPECT_EQ(run(id)->scanProgress, 4u);
}

TEST_F(DiscoveryRunsTest, ChangingTheMapRefreshesTheStatusOfItsScanningDiscoveries)
{
	uint32_t id = added(discovery("127.0.0.1", "127.0.0.8"));
	clock.advance(500);  // the sweep has moved on; the status timer is not due before 1 s
	ASSERT_EQ(run(id)->scanString, "scanning 127.0.0.1");
	zt::message fields;
	fields.insert(zt::OBJ_ID, localMap);
	fields.insert(zt::OBJ_NAME, std::string("Local renamed"));
	ASSERT_FALSE(zt::isError(call(kNetMaps, zt::CMD_SETOBJ, fields)));
	EXPECT_NE(run(id)->scanString, "scanning 127.0.0.1") << "refreshed at once";
	// rfind from position 0 can match only at the start, so this tests the prefix and leaves open
	// which address the sweep has reached.
	EXPECT_EQ(run(id)->scanString.rfind("scanning 127.0.0.", 0), 0u) << run(id)->scanString;
}

TEST_F(DiscoveryRunsTest, IcmpProbeLeftOutMakesTheRunProbeEveryService)
{
	DiscoverInfo d = discovery("127.0.0.1", "127.0.0.1");
	d.probeIDs = {echo};
	uint32_t id = added(d);
	EXPECT_EQ(run(id)->effectiveMode(), 1u);
	EXPECT_EQ(run(id)->estimatedSeconds(), 61u);
	EXPECT_EQ(run(id)->scanString, "scanning 127.0.0.1");
	seconds(2);
	EXPECT_EQ(run(id)->scanString, "finishing 127.0.0.1") << "one pass when probing services";
}

}  // namespace
}  // namespace discoverytest
