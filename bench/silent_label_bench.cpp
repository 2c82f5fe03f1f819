// What the default device label of devices that answer no SNMP costs the
// server each time it asks them again, in the server's own code and nothing
// else: N devices, each with the default device label, over the server's
// SNMP reads (SnmpOidSource and its getter) in front of an agent that never
// answers, on a manual clock with label rounds every 10 s. Each iteration
// lets every device's kept failures and rest run out, so that each label
// asks its device again, and lets the reads time out. Reported per device
// and re-ask: the CPU (microseconds), the SNMP requests sent, the expression
// nodes run and the expression states built for them.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <ctime>
#include <string>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "server/calc/bus_calc_services.h"
#include "server/calc/calc_language.h"
#include "server/labels/label_template.h"
#include "server/snmp/oid_getter.h"
#include "server/snmp/snmp_oid_source.h"
#include "tests/server/snmp/fake_agent.h"

namespace {

constexpr uint64_t kRoundMs = 10000;
// Rounds without a request after which every read asked has timed out.
constexpr int kQuietRounds = 3;

double threadCpuSeconds()
{
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The server's side of the labels, its SNMP agent silent.
struct SilentDevices {
	explicit SilentDevices(size_t count)
	{
		zt::setLogSink([](zt::LogLevel, const std::vector<uint32_t>&, const std::string&) {});
		zt::setClock(&clock);
		zt::setRunner(&runner);
		services.setOidSource(&source);
		language.createBuiltins();
		agent.silent = true;
		const std::string text = ServerConfiguration().mapDeviceLabel;
		for (size_t i = 0; i < count; ++i) {
			ref<Device> device(new Device);
			device->id = uint32_t(i + 1);
			device->addresses = {htonl(0x7f000001 + uint32_t(i))};
			labels.emplace_back(
				new LabelTemplate(language, text, kRoundMs, &rounds, device.get(), nullptr, [](const std::string&) {}));
			devices.push_back(device);
		}
	}
	~SilentDevices()
	{
		labels.clear();
		zt::setRunner(nullptr);
	}
	int sent() const { return agent.gets + agent.getNexts; }
	// Rounds until the requests of the asks under way have timed out; the
	// requests sent meanwhile.
	int roundsUntilQuiet()
	{
		bool asked = false;
		for (int quiet = 0; quiet < kQuietRounds;) {
			const int before = sent();
			clock.advance(kRoundMs);
			const bool sentSome = sent() != before;
			asked = asked || sentSome;
			quiet = sentSome || !asked ? 0 : quiet + 1;
		}
		const int requests = sent();
		agent.resetCounts();
		return requests;
	}

	Common common;
	zt::ManualClock clock;
	zt::ThinRunner runner;
	snmptest::FakeAgent agent;
	snmptest::FixedProfiles profiles;
	SnmpOidGetter getter{agent, profiles};
	SnmpOidSource source{getter, {}};
	BusCalcServices services{nullptr};
	CalcLanguage language{&services};
	LabelRounds rounds;
	std::vector<ref<Device>> devices;
	std::vector<ref<LabelTemplate>> labels;
};

void BM_SilentDeviceReAsk(benchmark::State& state)
{
	const size_t count = size_t(state.range(0));
	SilentDevices silent(count);
	silent.roundsUntilQuiet();  // the first asks
	double cpuSeconds = 0;
	int sent = 0;
	uint64_t nodeRuns = 0, statesBuilt = 0;
	for (auto _ : state) {
		const uint64_t runsBefore = CalcState::runsStarted();
		const uint64_t builtBefore = CalcState::statesBuilt();
		const double cpuBefore = threadCpuSeconds();
		sent += silent.roundsUntilQuiet();
		cpuSeconds += threadCpuSeconds() - cpuBefore;
		nodeRuns += CalcState::runsStarted() - runsBefore;
		statesBuilt += CalcState::statesBuilt() - builtBefore;
	}
	const double asks = double(count) * double(state.iterations());
	state.counters["cpu_us_per_reask"] = 1e6 * cpuSeconds / asks;
	state.counters["requests_per_reask"] = double(sent) / asks;
	state.counters["node_runs_per_reask"] = double(nodeRuns) / asks;
	state.counters["states_built_per_reask"] = double(statesBuilt) / asks;
}

}  // namespace

BENCHMARK(BM_SilentDeviceReAsk)->Arg(1000)->Iterations(4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
