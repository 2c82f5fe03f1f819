// Probe runners on their own: what each kind sends and how the answer (or
// the time-out) becomes one result.
#include "platform/wire/probe_agent_wire.h"
#include "server/monitor/local_runners.h"
#include "tests/server/monitor/monitor_fixture.h"

namespace monitortest {
namespace {

// Runs single probe runners against a device that is not in any map, without a service around
// them. run() builds the runner, the hooks hold what it sends, and the test then answers by hand
// or advances the clock; each outcome is appended to results. A test that makes several runs
// clears results, and the held requests where it reads them by index, before the next run.
class RunnerTest : public MonitorTest {
protected:
	RunnerTest()
	{
		target = new Device;
		target->addresses = {inet_addr("127.0.0.5")};
	}
	// A runner of probe against target; its results land in results.
	ref<ProbeRunner> run(const ref<Probe>& probe, uint32_t timeoutMs = 5000)
	{
		ProbeRunArgs args;
		args.probes = map(kProbes);
		args.probe = probe;
		args.device = target;
		args.timeoutMs = timeoutMs;
		args.callback = [this](const ProbeResult& r) { results.push_back(r); };
		args.services = &catalogue->services();
		return newProbeRunner(std::move(args));
	}
	ref<Probe> probeOf(uint32_t kind)
	{
		ref<Probe> p(new Probe);
		p->typeID = kind;
		return p;
	}
	// A probe added to the Probes map, for logic probes to name.
	uint32_t stored(const std::string& name, uint32_t kind)
	{
		Probe p;
		p.name = name;
		p.typeID = kind;
		// One try, so a single failed echo settles the sub-probe.
		p.icmpRetryCount = 1;
		return added(kProbes, p);
	}
	std::string onlyProblem()
	{
		EXPECT_EQ(results.size(), 1u);
		return results.empty() ? "<none>" : results[0].problem;
	}

	ref<Device> target;
	std::vector<ProbeResult> results;
};

TEST_F(RunnerTest, UnknownKindHasNoRunner)
{
	EXPECT_FALSE(run(probeOf(0)));
	EXPECT_FALSE(run(probeOf(99)));
}

TEST_F(RunnerTest, TimeoutReportsTheTimeInSeconds)
{
	ref<ProbeRunner> r = run(probeOf(PROBE_TCP), 3000);
	clock.advance(3000);
	EXPECT_EQ(onlyProblem(), "timeout");
	// The value is in seconds although the time-out is given in milliseconds: 3000 becomes 3.0.
	EXPECT_EQ(results[0].value, 3.0);
}

TEST_F(RunnerTest, IcmpTriesEachIntervalAndOnlyTheLastFailureCounts)
{
	ref<Probe> p = probeOf(PROBE_ICMP);  // three tries 1000 ms apart
	ref<ProbeRunner> r = run(p);
	ASSERT_EQ(hooks.requests.size(), 1u);
	// The second echo leaves on the interval even though the first is still unanswered.
	clock.advance(1000);
	ASSERT_EQ(hooks.requests.size(), 2u);
	hooks.requests[0].callback(echoTimedOut());
	hooks.requests[1].callback(echoTimedOut());
	// Both echoes have failed, but a third try is left, so nothing may be reported yet.
	EXPECT_TRUE(results.empty());
	clock.advance(1000);
	ASSERT_EQ(hooks.requests.size(), 3u);
	hooks.requests[2].callback(echoTimedOut());
	EXPECT_EQ(onlyProblem(), "timeout");
}

TEST_F(RunnerTest, IcmpHostAnsweringOnlyTheSecondEchoIsUp)
{
	ref<ProbeRunner> r = run(probeOf(PROBE_ICMP));
	clock.advance(1000);
	hooks.requests[0].callback(echoTimedOut());
	hooks.requests[1].callback(echoAnswered());
	EXPECT_EQ(onlyProblem(), "");
	// The answer carries 1500 microseconds, which is 0.0015 s. The first echo's failure leaves no
	// trace in the result.
	EXPECT_DOUBLE_EQ(results[0].value, 0.0015);
}

TEST_F(RunnerTest, AgentRequestsCarryTheProbesExchange)
{
	using namespace probeagent;
	ref<Probe> tcp = probeOf(PROBE_TCP);
	tcp->defaultPort = 80;
	tcp->tcpSend1 = "HEAD / HTTP/1.0\r\n\r\n";
	tcp->tcpReceive1 = "^HTTP/1\\.";
	ref<ProbeRunner> r = run(tcp);
	ASSERT_EQ(hooks.requests.size(), 1u);
	// Refers into hooks.requests, so it must not be used after another run() adds a request and
	// may move the elements.
	const zt::message& m = hooks.requests[0].msg;
	EXPECT_EQ(m.get<std::vector<uint32_t>>(zt::SYS_TO), std::vector<uint32_t>{104});
	EXPECT_EQ(m.get<uint32_t>(zt::SYS_COMMAND), AGENT_CMD_TCP);
	EXPECT_EQ(m.get<uint32_t>(AGENT_PORT), 80u);
	EXPECT_EQ(m.get<uint32_t>(AGENT_TIMEOUT), 5000u);
	EXPECT_EQ(m.get<std::string>(AGENT_SEND1), tcp->tcpSend1);
	EXPECT_EQ(m.get<std::string>(AGENT_EXPECT1), tcp->tcpReceive1);
	EXPECT_TRUE(m.has(AGENT_CONNECT_ONLY));

	zt::message failed = zt::failedMsg("connection refused");
	// A failure still carries its time: 250 ms becomes a value of 0.25 s.
	failed.insert(AGENT_ELAPSED, uint32_t(250));
	hooks.requests[0].callback(failed);
	EXPECT_EQ(onlyProblem(), "connection refused");
	EXPECT_DOUBLE_EQ(results[0].value, 0.25);

	results.clear();
	ref<ProbeRunner> udp = run(probeOf(PROBE_UDP));
	// The TCP request is still in the list at index 0, so the UDP one is at index 1.
	EXPECT_EQ(hooks.requests[1].msg.get<uint32_t>(zt::SYS_COMMAND), AGENT_CMD_UDP);
	EXPECT_FALSE(hooks.requests[1].msg.has(AGENT_CONNECT_ONLY));
	hooks.requests[1].callback(zt::message{});
	EXPECT_EQ(onlyProblem(), "");
	EXPECT_TRUE(results[0].ok);
}

TEST_F(RunnerTest, ThroughAnAgentTheServerRelays)
{
	ref<Probe> p = probeOf(PROBE_UDP);
	p->agentID = 20300;
	ref<ProbeRunner> r = run(p);
	// The route ends at 104, where the direct request of the test above goes, with the probe's
	// agentID as the stop before it.
	EXPECT_EQ(hooks.requests[0].msg.get<std::vector<uint32_t>>(zt::SYS_TO),
		(std::vector<uint32_t>{103, 78, 20300, 104}));
}

TEST_F(RunnerTest, AnErrorReplyWithoutATextFailsWithTheErrorsName)
{
	const struct {
		const char* kind;
		uint32_t typeID;
	} kinds[] = {{"icmp", PROBE_ICMP}, {"tcp", PROBE_TCP}, {"udp", PROBE_UDP}, {"dns", PROBE_DNS}};
	const struct {
		zt::message reply;
		const char* problem;
	} replies[] = {
		{zt::errorMsg(zt::ERR_NOT_FOUND, ""), "not found"},
		{zt::errorMsg(zt::ERR_TIMEOUT, ""), "timeout"},
		{zt::errorMsg(0xabcdef, ""), "error 11259375"},
		{zt::errorMsg(zt::ERR_FAILED, "host unreachable"), "host unreachable"},
	};
	for (const auto& k : kinds)
		for (const auto& r : replies) {
			ref<Probe> p = probeOf(k.typeID);
			// With tries left, an ICMP runner would wait for the next echo instead of reporting
			// this error.
			p->icmpRetryCount = 1;
			results.clear();
			hooks.requests.clear();
			ref<ProbeRunner> runner = run(p);
			ASSERT_EQ(hooks.requests.size(), 1u) << k.kind;
			hooks.requests[0].callback(r.reply);
			EXPECT_EQ(onlyProblem(), r.problem) << k.kind;
		}
}

TEST_F(RunnerTest, DnsMatchesAnyExpectedAddress)
{
	// An empty expected list accepts any answer, even one without addresses. Otherwise one address
	// in common is enough.
	struct Case {
		std::vector<const char*> expected, received;
		const char* problem;
	} cases[] = {
		{{}, {}, ""},
		{{"10.0.0.1", "10.0.0.2"}, {"10.0.0.2"}, ""},
		{{"10.0.0.1"}, {"10.0.0.3"}, kDnsMismatchText},
	};
	for (const Case& c : cases) {
		ref<Probe> p = probeOf(PROBE_DNS);
		p->dnsName = "host.test";
		for (const char* a : c.expected)
			p->dnsAddresses.push_back(inet_addr(a));
		results.clear();
		hooks.requests.clear();
		ref<ProbeRunner> r = run(p);
		ASSERT_EQ(hooks.requests.size(), 1u);
		EXPECT_EQ(hooks.requests[0].msg.get<std::string>(probebus::kResolveName), "host.test");
		zt::message answer;
		std::vector<zt::Be32> received;
		for (const char* a : c.received)
			received.push_back(zt::Be32{inet_addr(a)});
		answer.insert_vector(probebus::kResolvedAddresses, received);
		hooks.requests[0].callback(answer);
		EXPECT_EQ(onlyProblem(), c.problem);
	}
}

TEST_F(RunnerTest, RandomFailsAtOrAboveTheProbability)
{
	// The draw is scaled to 0 to 100 before it is compared: 1567836929 is about 73.01 % of
	// 2147483647 and shows as 73. The largest draw gives 100, so it fails even at probability 100.
	struct Case {
		uint32_t draw, probability;
		const char* problem;
	} cases[] = {
		{0, 0, "failed 0 >= 0"},
		{1567836929, 50, "failed 73 >= 50"},
		{1567836929, 100, ""},
		{2147483647, 100, "failed 100 >= 100"},
	};
	for (const Case& c : cases) {
		ref<Probe> p = probeOf(PROBE_RANDOM);
		p->randomProbability = c.probability;
		hooks.randomValue = c.draw;
		results.clear();
		ref<ProbeRunner> r = run(p);
		// The result must not arrive while the runner is being made, but only once the clock
		// moves.
		EXPECT_TRUE(results.empty());
		clock.advance(100);
		EXPECT_EQ(onlyProblem(), c.problem);
	}
}

TEST_F(RunnerTest, LogicCombinesItsSubProbes)
{
	uint32_t a = stored("a", PROBE_ICMP), b = stored("b", PROBE_ICMP);
	// Type 1 needs one sub-probe up, type 0 needs all of them up and names those that are down,
	// and type 2 needs all of them down and names the one that is up. An empty text stands for an
	// echo that was answered.
	struct Case {
		uint32_t logicType;
		const char* first;
		const char* second;
		const char* problem;
	} cases[] = {
		{1, "timeout", "timeout", kAllProbesDownText},
		{1, "", "timeout", ""},
		{0, "timeout", "refused", "a down (timeout), b down (refused)"},
		{0, "", "", ""},
		{2, "", "timeout", "a up"},
		{2, "timeout", "timeout", ""},
	};
	for (const Case& c : cases) {
		ref<Probe> p = probeOf(PROBE_LOGIC);
		p->logicType = c.logicType;
		p->logicProbeIDs = {a, b};
		results.clear();
		hooks.requests.clear();
		ref<ProbeRunner> r = run(p);
		ASSERT_EQ(hooks.requests.size(), 2u);
		auto answer = [](const char* problem) {
			zt::message m;
			m.insert(probebus::kPingFailure, std::string(problem));
			return m;
		};
		// The second is answered first on purpose: the problem text still lists a before b, in the
		// order of logicProbeIDs, and type 0 waits for both instead of ending at the first
		// failure.
		hooks.requests[1].callback(answer(c.second));
		hooks.requests[0].callback(answer(c.first));
		EXPECT_EQ(onlyProblem(), c.problem) << c.logicType;
	}
}

TEST_F(RunnerTest, LogicNamingADeletedProbeEndsByItsTimeout)
{
	ref<Probe> p = probeOf(PROBE_LOGIC);
	p->logicType = 1;
	// No probe has the id 424242, so that part never gives a result. Type 1 needs only one probe
	// up, yet a's answer does not end the run; the logic probe's own time-out does.
	p->logicProbeIDs = {stored("a", PROBE_ICMP), 424242};
	ref<ProbeRunner> r = run(p, 1500);
	hooks.requests[0].callback(echoAnswered());
	EXPECT_TRUE(results.empty());
	clock.advance(1500);
	EXPECT_EQ(onlyProblem(), "timeout");
}

TEST_F(RunnerTest, SubProbesGetLessTime)
{
	// Both numbers fit the larger of half the time and the time less 1000 ms: 1500 gives 750
	// rather than 500, and 5000 gives 4000 rather than 2500. Less time lets a sub-probe time out
	// before the logic probe does.
	EXPECT_EQ(LogicProbeRunner::subTimeoutMs(1500), 750u);
	EXPECT_EQ(LogicProbeRunner::subTimeoutMs(5000), 4000u);
}

TEST_F(RunnerTest, FunctionProbeWithDefaultExpressionsIsUpWithFour)
{
	ref<ProbeRunner> r = run(probeOf(PROBE_FUNCTION));
	// The fake evaluator calls back at once with 4, so running the work already due is enough.
	clock.advance(0);
	EXPECT_EQ(onlyProblem(), "");
	EXPECT_EQ(results[0].value, 4.0);
}

TEST_F(RunnerTest, FunctionProbeWithoutAnEvaluatorIsALocalProblem)
{
	struct NoFunctions : FakeHooks {
		FunctionProbeEvaluator* functions() override { return nullptr; }
	} none;
	// Swapped before run(), as the runner gets a pointer to these same services.
	catalogue->services().monitor = &none;
	ref<ProbeRunner> r = run(probeOf(PROBE_FUNCTION), 2000);
	clock.advance(2000);
	// The whole time-out has passed, yet the problem is not reported as "timeout".
	EXPECT_EQ(onlyProblem(), "local problem");
	// none ends with this test body, while the fixture's destructor still has to stop the server,
	// so the real hooks go back first.
	catalogue->services().monitor = &hooks;
}

}  // namespace
}  // namespace monitortest
