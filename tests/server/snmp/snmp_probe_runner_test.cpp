// The SNMP probe kind as a runner: one get of the probe's OID on the device
// through the server's single SNMP reads, with the device's or the probe's
// profile, and the verdict on the answer reported as the other kinds report.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/clock.h"
#include "server/monitor/probe_kinds.h"
#include "server/monitor/probe_runner.h"
#include "server/monitor/snmp_runner.h"
#include "server/snmp/oid_getter.h"
#include "tests/server/snmp/fake_agent.h"
#include "tests/server/snmp/getter_hooks.h"
#include "tests/support/recording_looper.h"

namespace {

using snmptest::kSysName;
using snmptest::Oid;

// Runs the SNMP probe kind against a fake agent and checks the result its callback receives. The
// fixture links probe, device and services; a started runner finds the getter through the hooks,
// the getter asks the agent, and the verdict lands in results. An answer comes when a test
// delivers it and time passes when a test advances the manual clock, so reply and time-out can be
// told apart exactly.
constexpr uint32_t kEquals = 1;

class SnmpProbeRunnerTest : public ::testing::Test {
protected:
	SnmpProbeRunnerTest()
	{
		zt::setClock(&clock);
		hooks.getter = &getter;
		services.monitor = &hooks;
		device->addresses = {htonl(0x7f000001)};
		agent.objects[kSysName] = snmptest::textVarbind(kSysName, "wardex-test");
		probe->typeID = PROBE_SNMP;
		probe->snmpOid = kSysName;
		probe->snmpOidType = talmord::kTagOctetString;
		probe->snmpCompareMethod = kEquals;
		probe->snmpValueString = "wardex-test";
	}

	// A runner of the probe against the device; its results land in results.
	ref<ProbeRunner> start(uint32_t timeoutMs)
	{
		// A table test starts one run after another, and each must be counted from an empty list.
		results.clear();
		ProbeRunArgs args;
		args.probe = probe;
		args.device = device;
		args.timeoutMs = timeoutMs;
		args.callback = [this](const ProbeResult& r) { results.push_back(r); };
		args.services = &services;
		ref<ProbeRunner> runner = newProbeRunner(std::move(args));
		EXPECT_TRUE(runner);
		return runner;
	}
	// The one result of a run once the agent has answered.
	ProbeResult run()
	{
		ref<ProbeRunner> runner = start(20000);
		agent.deliverAll();
		EXPECT_EQ(results.size(), 1u);
		// A run that reported nothing already failed the expectation above; the placeholder keeps
		// front() off an empty vector and lets the caller's checks go on.
		return results.empty() ? ProbeResult{nullptr, false, "<none>"} : results.front();
	}

	Common common;
	zt::ManualClock clock;
	wardex::test::RecordingLooper looper;
	snmptest::FakeAgent agent;
	snmptest::FixedProfiles profiles;
	// Built from the agent and the profiles, so it must be declared after both.
	SnmpOidGetter getter{agent, profiles};
	snmptest::GetterHooks hooks;
	MapServices services;  // the hooks, handed to each runner
	ref<Device> device{new Device};
	ref<Probe> probe{new Probe};
	std::vector<ProbeResult> results;
};

TEST_F(SnmpProbeRunnerTest, TheVerdictOnTheAnswer)
{
	// A type mismatch is down whatever the flag says. A comparison that does not hold always
	// yields its text, but takes the probe down only with availIfUp: "other" is ok in the third
	// row and not in the fourth.
	struct {
		uint32_t type;
		const char* expected;
		bool availIfUp;
		const char* problem;
		bool ok;
	} cases[] = {
		{talmord::kTagOctetString, "wardex-test", false, "", true},
		{talmord::kTagInteger, "wardex-test", false, "type mismatch (integer != octet string)", false},
		{talmord::kTagOctetString, "other", false, "statement wardex-test == other not true", true},
		{talmord::kTagOctetString, "other", true, "statement wardex-test == other not true", false},
	};
	for (const auto& t : cases) {
		probe->snmpOidType = t.type;
		probe->snmpValueString = t.expected;
		probe->snmpAvailIfUp = t.availIfUp;
		ProbeResult result = run();
		EXPECT_EQ(result.problem, t.problem) << t.expected;
		EXPECT_EQ(result.ok, t.ok) << t.expected;
	}
	const zt::message& asked = agent.requests.back();
	EXPECT_EQ(ntohl(asked.get<zt::Be32>(talmord::kSnmpAddress).value), 0x7f000001u);
	EXPECT_FALSE(asked.get<bool>(talmord::kSnmpGetNext));
}

TEST_F(SnmpProbeRunnerTest, ALostReplyIsADownTimeOutOfTheRead)
{
	agent.silent = true;
	ref<ProbeRunner> runner = start(60000);
	// Three tries of 3 s and 2 s more make 11000 ms, well short of the 60000 ms given to the
	// runner, so the result can only come from the read.
	clock.advance(3 * 3000 + 2000);
	ASSERT_EQ(results.size(), 1u);
	EXPECT_FALSE(results[0].ok);
	EXPECT_EQ(results[0].problem, "timeout") << "a lost reply has no text of its own";
	EXPECT_EQ(results[0].value, 11.0) << "the read's time-out, before the runner's";
}

TEST_F(SnmpProbeRunnerTest, WithoutTheSnmpSideTheTimeOutTellsOfALocalProblem)
{
	// With no getter no read can end the run, so the runner's own 2000 ms must pass before it
	// reports.
	hooks.getter = nullptr;
	ref<ProbeRunner> runner = start(2000);
	clock.advance(2000);
	ASSERT_EQ(results.size(), 1u);
	EXPECT_EQ(results[0].problem, "local problem");
}

TEST_F(SnmpProbeRunnerTest, TheDevicesProfileBeforeTheProbes)
{
	// Both 0 and BADID mean that no profile is set. The device's wins when set, as 4 over 5; with
	// neither set the choice is BADID, even where the probe holds 0.
	struct {
		uint32_t device;
		uint32_t probe;
		uint32_t chosen;
	} cases[] = {
		{4, 5, 4},
		{0, 5, 5},
		{BADID, 5, 5},
		{BADID, 0, BADID},
		{0, BADID, BADID},
	};
	for (const auto& t : cases) {
		device->snmpProfileID = t.device;
		probe->snmpProfileID = t.probe;
		EXPECT_EQ(SnmpProbeRunner::profileFor(*device, *probe), t.chosen) << t.device << " " << t.probe;
	}
}

}  // namespace
