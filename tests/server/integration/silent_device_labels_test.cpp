// The default label of devices drawn on a map, as a client sees it through
// ztc against courierd, talmord and wardex: one device whose SNMP port on
// loopback takes the requests and never answers, one that answers from a
// real snmpd serving the interfaces table only. Each shows its name and
// nothing of the data it lacks; the silent one is not asked again at every
// label round while its failures are kept. While silent devices' reads wait
// out their time-out, their labels hold no expression states and start no
// other round, and those beyond the rounds that may run at once start no
// evaluation until their turn. Labels of one refresh interval take their
// rounds behind one timer, however many devices are drawn.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "platform/talmord/snmp_request.h"
#include "server/labels/label_rounds.h"
#include "server/settings/settings_commands.h"
#include "server/snmp/snmp_sender.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/server/snmp/integration/test_agent.h"
#include "tests/support/ports.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

// A UDP port on 127.0.0.1 that takes datagrams, answers none and counts them.
class SilentPort {
public:
	SilentPort()
	{
		port = reservedPort();
		fd_ = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in at{};
		at.sin_family = AF_INET;
		at.sin_port = htons(port);
		at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bound = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
	}
	~SilentPort()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	// The datagrams received so far that read the host resources group
	// (1.3.6.1.2.1.25), where every value of the default device label lies.
	// The MAC-mapping poll walks the same device's interface, address and
	// ARP tables through the same profile now and then: those are not the
	// labels' reads and are not counted.
	int received()
	{
		static constexpr char kHostResources[] = {0x2b, 0x06, 0x01, 0x02, 0x01, 0x19};
		char buffer[2048];
		ssize_t n;
		while ((n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0)
			if (std::search(buffer, buffer + n, std::begin(kHostResources), std::end(kHostResources)) != buffer + n)
				++received_;
		return received_;
	}

	uint16_t port = 0;
	bool bound = false;

private:
	int fd_ = -1;
	int received_ = 0;
};

class SilentDeviceLabelsTest : public MonitoringFixture {
protected:
	// Reads of a silent device may wait as long as a try may ask, ten tries:
	// some tests need reads that outlast them.
	Process* startTalmord() override { return startProgram(TALMORD_BIN, {"--max-snmp-wait-s", "600"}, 24); }

	// Each SNMP request tried once, kQuickTimeoutMs unless said otherwise.
	static constexpr uint32_t kQuickTimeoutMs = 300;
	// Polls until, for two seconds in a row, the port took no datagram and
	// the server's paused evaluations stayed as many; the port's count then.
	// On a loaded machine the server may send nothing for a second while
	// rounds are still starting: one quiet second is not yet settled.
	int settledCount(SilentPort& port)
	{
		int asked = 0, quietReads = 0;
		uint32_t paused = UINT32_MAX;
		EXPECT_TRUE(eventually(
			[&] {
				int now = port.received();
				uint32_t pausedNow = counters().get<uint32_t>(SETTINGS_COUNT_RUNS_PAUSED);
				quietReads = now > 0 && now == asked && pausedNow == paused ? quietReads + 1 : 0;
				asked = now;
				paused = pausedNow;
				return quietReads >= 2;
			},
			60s, 1s));
		return asked;
	}
	// Labels refreshed each second on a new map; the map's id.
	uint32_t labelMap()
	{
		refreshLabelsEachSecond();
		NetworkMap m;
		m.name = "m";
		return added(kNetMaps, m);
	}
	// Draws devices first..last-1 on map, their SNMP sent to port, and
	// waits until each shows its name; their elements.
	std::vector<uint32_t> drawSilent(uint32_t first, uint32_t last, uint16_t port, uint32_t map,
		uint32_t timeoutMs = kQuickTimeoutMs, uint32_t tries = 1)
	{
		std::vector<uint32_t> elements;
		for (uint32_t i = first; i < last; ++i) {
			elements.push_back(
				drawDevice(snmpDevice("quiet" + std::to_string(i), port, "public", timeoutMs, tries), map));
			EXPECT_NE(elements.back(), BADID);
		}
		// The names show while the values wait.
		for (uint32_t i = first; i < last; ++i) {
			std::string text;
			EXPECT_TRUE(eventually(
				[&] { return (text = elementLabel(elements[i - first])) == "quiet" + std::to_string(i) + "\r\n"; }, 20s,
				200ms))
				<< text;
		}
		return elements;
	}
	// The fewest timers the server had armed over a few reads: a read that
	// waits out its time-out (the MAC-mapping poll's) holds one for a moment.
	uint32_t fewestTimers()
	{
		uint32_t fewest = UINT32_MAX;
		for (int read = 0; read < 5; ++read) {
			fewest = std::min(fewest, counters().get<uint32_t>(SETTINGS_COUNT_TIMERS));
			std::this_thread::sleep_for(300ms);
		}
		return fewest;
	}
};

TEST_F(SilentDeviceLabelsTest, ASilentDeviceShowsItsNameAndIsNotAskedAtEveryRound)
{
	SilentPort silent;
	ASSERT_TRUE(silent.bound) << "no loopback UDP port to listen on";
	snmptest::TestAgent agent;
	ASSERT_TRUE(agent.start(root(), "", snmptest::TestAgent::kInterfacesOnly));
	const uint32_t map = labelMap();
	const uint32_t quiet = drawDevice(snmpDevice("quiet", silent.port, "public", kQuickTimeoutMs), map);
	const uint32_t answering = drawDevice(
		snmpDevice("agent", agent.port, snmptest::TestAgent::kCommunity, kQuickTimeoutMs), map);
	ASSERT_NE(quiet, BADID);
	ASSERT_NE(answering, BADID);

	std::string text;
	EXPECT_TRUE(eventually([&] { return (text = elementLabel(answering)) == "agent\r\n"; }, 20s, 200ms)) << text;
	EXPECT_TRUE(eventually([&] { return (text = elementLabel(quiet)) == "quiet\r\n"; }, 20s, 200ms)) << text;
	// The first round's reads, every one timed out.
	const int asked = settledCount(silent);
	// Five more rounds of each of the two labels.
	waitLabelRounds(2 * 5);
	EXPECT_EQ(silent.received(), asked) << "the silent device was asked again";
	EXPECT_EQ(elementLabel(quiet), "quiet\r\n");
	EXPECT_EQ(elementLabel(answering), "agent\r\n");
}

TEST_F(SilentDeviceLabelsTest, WaitingLabelsHoldNoExpressionStatesAndStartNoOtherRound)
{
	constexpr uint32_t kDevices = 12;
	constexpr uint32_t kTimeoutMs = 120000;  // longer than the test: every read waits
	SilentPort silent;
	ASSERT_TRUE(silent.bound) << "no loopback UDP port to listen on";
	const uint32_t map = labelMap();
	drawSilent(0, kDevices, silent.port, map, kTimeoutMs);
	ASSERT_NE(drawClock(map), BADID);
	const int asked = settledCount(silent);
	const zt::message waiting = counters();
	// Each label's evaluation, and those of the functions under it, wait for
	// the reads they asked, keeping what answered before and nothing of
	// their expressions.
	EXPECT_GE(waiting.get<uint32_t>(SETTINGS_COUNT_RUNS_PAUSED), kDevices);
	EXPECT_EQ(waiting.get<uint32_t>(SETTINGS_COUNT_CALC_STATES), 0u);
	// Over four rounds of the clock's label, a label whose values wait
	// starts no other round, so nothing more waits and nothing more is asked.
	waitLabelRounds(4);
	const zt::message later = counters();
	EXPECT_EQ(later.get<uint32_t>(SETTINGS_COUNT_RUNS_PAUSED), waiting.get<uint32_t>(SETTINGS_COUNT_RUNS_PAUSED));
	EXPECT_EQ(later.get<uint32_t>(SETTINGS_COUNT_CALC_STATES), 0u);
	EXPECT_EQ(silent.received(), asked);
}

// More silent devices drawn than label rounds may run at once: the rounds
// beyond them wait their turn without starting their evaluations, so the
// server holds no more waiting evaluations than with just as many devices
// as the rounds allow (their reads alone fill what it may have out).
TEST_F(SilentDeviceLabelsTest, DevicesBeyondTheRoundsRunningHoldNoWaitingEvaluations)
{
	constexpr uint32_t kRunning = LabelRounds::kRoundsRunning, kBeyond = 40;
	// Reads that outlast the test, however long a busy machine takes to draw
	// the devices: talmord waits a minute a try at most, and a read that
	// ended would end its round and let a waiting one begin.
	constexpr uint32_t kTimeoutMs = talmord::kMaxTryTimeoutMs, kTries = talmord::kMaxSnmpTries;
	SilentPort silent;
	ASSERT_TRUE(silent.bound) << "no loopback UDP port to listen on";
	const uint32_t map = labelMap();
	// One device's round: its reads went, so its evaluations wait.
	drawSilent(0, 1, silent.port, map, kTimeoutMs, kTries);
	settledCount(silent);
	const uint32_t oneRound = counters().get<uint32_t>(SETTINGS_COUNT_RUNS_PAUSED);
	ASSERT_GT(oneRound, 0u);
	// Every round that may run has begun once as many evaluations wait.
	drawSilent(1, kRunning, silent.port, map, kTimeoutMs, kTries);
	uint32_t waiting = 0;
	EXPECT_TRUE(eventually(
		[&] { return (waiting = counters().get<uint32_t>(SETTINGS_COUNT_RUNS_PAUSED)) == kRunning * oneRound; }, 60s,
		200ms))
		<< waiting << " evaluations wait, " << oneRound << " for one round";
	// Their reads fill what expression reads may have out, and more wait
	// behind them.
	EXPECT_GT(counters().get<uint32_t>(SETTINGS_COUNT_SNMP_REQUESTS), ChannelSnmpSender::kExpressionReadsInFlight);
	drawSilent(kRunning, kRunning + kBeyond, silent.port, map, kTimeoutMs, kTries);
	settledCount(silent);
	EXPECT_EQ(counters().get<uint32_t>(SETTINGS_COUNT_RUNS_PAUSED), kRunning * oneRound);
}

TEST_F(SilentDeviceLabelsTest, DrawingMoreDevicesArmsNoMoreTimers)
{
	constexpr uint32_t kFew = 2, kMany = 32;
	SilentPort silent;
	ASSERT_TRUE(silent.bound) << "no loopback UDP port to listen on";
	// The poll's first walk opens an SNMP session and arms the sessions'
	// one idle timer: drawing many devices on a loaded machine may take
	// past that step, which would count it against them.
	ASSERT_NO_FATAL_FAILURE(quietMacPoll());
	const uint32_t map = labelMap();
	drawSilent(0, kFew, silent.port, map);
	settledCount(silent);
	const uint32_t few = fewestTimers();
	drawSilent(kFew, kMany, silent.port, map);
	settledCount(silent);
	// A timer that comes and goes (a request's time-out) may be out at each
	// of a few readings on a loaded machine; one armed per drawn device
	// stays at all of them.
	uint32_t many = UINT32_MAX;
	EXPECT_TRUE(eventually(
		[&] {
			many = std::min(many, fewestTimers());
			return many <= few;
		},
		30s, 100ms))
		<< "timers armed for " << kFew << " drawn devices: " << few << ", and then for " << kMany << ": " << many;
}

}  // namespace
}  // namespace wardex::test
