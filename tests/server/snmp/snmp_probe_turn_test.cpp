// An SNMP probe's read through the server's sender on the road a label's
// read takes too: the probe's request goes before expression reads waiting
// for a slot, and when it must wait behind others of its kind its time-out
// and measured time count from when it went, so that a server's own queue
// never makes an answering device look down.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <vector>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/clock.h"
#include "platform/courier/runner.h"
#include "server/link/request_channel.h"
#include "server/monitor/probe_kinds.h"
#include "server/monitor/probe_runner.h"
#include "server/snmp/oid_getter.h"
#include "server/snmp/snmp_sender.h"
#include "tests/server/link/fake_connection.h"
#include "tests/server/snmp/fake_agent.h"
#include "tests/server/snmp/getter_hooks.h"

namespace {

using snmptest::kSysName;
using snmptest::Oid;
using wardex::test::FakeConnection;

constexpr uint32_t kAnswering = 0x7f000001;
constexpr uint32_t kProbeTimeoutMs = 5000;

class SnmpProbeTurnTest : public ::testing::Test {
protected:
	SnmpProbeTurnTest() : previous_(zt::getRunner())
	{
		zt::setClock(&clock);
		zt::setRunner(&runner);
		hooks.getter = &probeReads;
		services.monitor = &hooks;
		device->addresses = {htonl(kAnswering)};
		probe->typeID = PROBE_SNMP;
		probe->snmpOid = kSysName;
		probe->snmpOidType = talmord::kTagOctetString;
	}
	~SnmpProbeTurnTest() override { zt::setRunner(previous_); }

	ref<ProbeRunner> startProbe()
	{
		ProbeRunArgs args;
		args.probe = probe;
		args.device = device;
		args.timeoutMs = kProbeTimeoutMs;
		args.callback = [this](const ProbeResult& r) { results.push_back(r); };
		args.services = &services;
		return newProbeRunner(std::move(args));
	}
	// The request sent to the answering device, if one was.
	const zt::message* askedOfTheDevice() const
	{
		for (const zt::message& m : connection->sent)
			if (m.has(talmord::kSnmpAddress) && ntohl(m.get<zt::Be32>(talmord::kSnmpAddress).value) == kAnswering)
				return &m;
		return nullptr;
	}
	void deviceAnswers()
	{
		zt::message reply;
		reply.insert_vector(talmord::kSnmpVarbinds, std::vector<zt::message>{snmptest::textVarbind(kSysName, "up")});
		connection->deliver(FakeConnection::answer(*askedOfTheDevice(), reply));
	}
	// The device answers ms after the probe's request went: the probe is
	// up, and measured that long.
	void answeredAfter(uint64_t ms)
	{
		clock.advance(ms);
		deviceAnswers();
		ASSERT_EQ(results.size(), 1u);
		EXPECT_TRUE(results[0].ok) << results[0].problem;
		EXPECT_EQ(results[0].value, ms / 1000.0);
	}
	// Other reads on their own clock hold every slot, twice as long as the
	// probe's time-out.
	std::vector<ref<RefObject>> takeEverySlot()
	{
		std::vector<ref<RefObject>> held;
		for (size_t i = 0; i < ChannelSnmpSender::kInFlight; ++i)
			held.push_back(sender.send(
				zt::message{}, [](const zt::message&) {}, 2 * kProbeTimeoutMs));
		return held;
	}
	// Reads of silent devices from 127.0.1.0 up, through getter.
	std::vector<ref<RefObject>> silentReads(SnmpOidGetter& getter, uint32_t count)
	{
		std::vector<ref<RefObject>> held;
		for (uint32_t i = 0; i < count; ++i)
			held.push_back(getter.get(0, htonl(0x7f000100 + i), 1, {kSysName}, [](auto&, auto&) {}));
		return held;
	}

	Common common;
	zt::ManualClock clock;
	zt::ThinRunner runner;
	ref<FakeConnection> connection = new FakeConnection;
	ref<RequestChannel> channel = new RequestChannel(connection);
	ChannelSnmpSender sender{*channel};
	snmptest::FixedProfiles profiles;
	SnmpOidGetter probeReads{sender, profiles};
	snmptest::GetterHooks hooks;
	MapServices services;
	ref<Device> device{new Device};
	ref<Probe> probe{new Probe};
	std::vector<ProbeResult> results;

private:
	zt::ThinRunner* previous_;
};

TEST_F(SnmpProbeTurnTest, AProbeGoesAheadOfLabelReadsOfSilentDevices)
{
	SnmpOidGetter labelReads(sender.expressionReads(), profiles);
	std::vector<ref<RefObject>> labels = silentReads(labelReads, 300);
	ref<ProbeRunner> running = startProbe();
	ASSERT_TRUE(askedOfTheDevice()) << "the probe's request waits behind label reads";
	answeredAfter(1000);
}

TEST_F(SnmpProbeTurnTest, AProbeThatWaitsItsTurnCountsItsTimeFromItsSend)
{
	std::vector<ref<RefObject>> others = takeEverySlot();
	ref<ProbeRunner> running = startProbe();
	EXPECT_FALSE(askedOfTheDevice());
	clock.advance(kProbeTimeoutMs);
	EXPECT_TRUE(results.empty()) << "timed out before its request went: " << results[0].problem;
	clock.advance(kProbeTimeoutMs);
	ASSERT_TRUE(askedOfTheDevice());
	answeredAfter(2000);
}

TEST_F(SnmpProbeTurnTest, AProbeThatWaitsItsTurnTimesOutFromItsSend)
{
	std::vector<ref<RefObject>> others = takeEverySlot();
	ref<ProbeRunner> running = startProbe();
	clock.advance(2 * kProbeTimeoutMs);
	ASSERT_TRUE(askedOfTheDevice());
	clock.advance(kProbeTimeoutMs - 1);
	EXPECT_TRUE(results.empty());
	clock.advance(1);
	ASSERT_EQ(results.size(), 1u);
	EXPECT_EQ(results[0].problem, "timeout");
}

TEST_F(SnmpProbeTurnTest, ProbesSharingOneReadCountFromItsSendOrFromWhenTheyJoinedIt)
{
	std::vector<ref<RefObject>> others = takeEverySlot();
	ref<ProbeRunner> first = startProbe();
	ref<ProbeRunner> second = startProbe();
	clock.advance(2 * kProbeTimeoutMs);
	ASSERT_TRUE(askedOfTheDevice());
	clock.advance(1000);
	ref<ProbeRunner> late = startProbe();
	clock.advance(1000);
	deviceAnswers();
	std::vector<double> measured;
	for (const ProbeResult& result : results)
		measured.push_back(result.value);
	EXPECT_EQ(measured, (std::vector<double>{2.0, 2.0, 1.0}));
	EXPECT_EQ(connection->sent.size(), ChannelSnmpSender::kInFlight + 1) << "one read for the three";
}

}  // namespace
