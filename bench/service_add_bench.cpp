// Building a store as a user's the way one who draws the network first does:
// every device added and drawn on its network map (with the configuration's
// default device label, as user_store.h makes it), and only then each
// device's services, a client's adds over the bus to a running wardex (64
// devices' adds in flight, probing off meanwhile as user_store.h does it);
// beside the same adds to a store whose devices are drawn nowhere (ours vs
// ours). Each case is a fresh wardex on a data directory of its own and
// reports:
//  - the time to build the store (time_ms; build_s, elements_s, services_s)
//    and wardex's CPU over it;
//  - over the services' adds: wardex's CPU and the wall time per service add;
//  - then, the store built and probing, single service adds one request at a
//    time, as a user adds one to the running store: the wall time of each
//    and wardex's CPU over it (its background work of the time included),
//    wardex's share of a core over 2 s without requests just before, and
//    the adds' CPU less that share of their time (one_add_own_cpu_ms, given
//    only where one_add_own_readable is 1: with the background more than
//    half of the adds' CPU the difference is no figure); the same again after the
//    store has run two minutes more (settled_..., 1 s in a smoke run), past
//    the first label rounds.
// A third case builds the drawn store with talmord on the bus: the labels'
// SNMP reads then wait out their time-outs in its client, as on a router,
// where without it nobody serves that client and they fail at once; its
// first label rounds are still running when the settled adds are made.
// 16,666 devices (the 100,000 objects of server_enable_bench's store) in a
// full run, 200 in a smoke run. SERVICE_ADD_BENCH_WARDEX names another
// wardex program (an older build to compare).
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "bench/bench_processes.h"
#include "bench/live_requests.h"
#include "bench/own_cpu.h"
#include "bench/process_usage.h"
#include "bench/run_size.h"
#include "bench/talmord_beside.h"
#include "bench/user_store.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kServicesMap = 17;
constexpr uint32_t kDevicesPerMap = 250;
// How long the built store runs before the second single adds: past the
// first label rounds of a drawn store.
constexpr uint32_t kSettleSeconds = 120;

bench::BenchProcesses suite;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What single requests of a client cost: their wall time and wardex's CPU
// over it, and beside them wardex's share of a core over a span without
// requests just before (its background work then: the first label rounds
// of a drawn store, the probes), which the CPU over the requests holds too.
struct SingleAdds {
	uint32_t added = 0;
	double wallSeconds = 0, cpuSeconds = 0;
	double backgroundShare = 0;
};

double backgroundShare(pid_t wardex, std::chrono::milliseconds span)
{
	const double cpuBefore = bench::threadsCpuSeconds(wardex);
	const Clock::time_point start = Clock::now();
	std::this_thread::sleep_for(span);
	return (bench::threadsCpuSeconds(wardex) - cpuBefore) / secondsSince(start);
}

// A service of the probe (one the store's devices do not have yet) for each
// of count devices from the first'th on, one request at a time.
SingleAdds addServicesOneByOne(zt::Looper& client, pid_t wardex, const std::vector<uint32_t>& devices, uint32_t first,
	uint32_t count, uint32_t probe)
{
	SingleAdds adds;
	adds.backgroundShare = backgroundShare(wardex, std::chrono::milliseconds(bench::smokeRun() ? 200 : 2000));
	for (uint32_t i = first; i < devices.size() && adds.added < count; i++) {
		if (devices[i] == BADID)
			continue;
		Service service;
		service.deviceID = devices[i];
		service.probeID = probe;
		const zt::message request = bench::addRequest(kServicesMap, service);
		const double cpuBefore = bench::threadsCpuSeconds(wardex);
		const Clock::time_point start = Clock::now();
		const bool added = !zt::isError(client.exchange(request, 60000));
		adds.wallSeconds += secondsSince(start);
		adds.cpuSeconds += bench::threadsCpuSeconds(wardex) - cpuBefore;
		adds.added += added ? 1 : 0;
	}
	return adds;
}

void setSingleCounters(benchmark::State& state, const std::string& prefix, const SingleAdds& adds)
{
	state.counters[prefix + "one_add_wardex_cpu_ms"] = 1e3 * adds.cpuSeconds / adds.added;
	state.counters[prefix + "one_add_wall_ms"] = 1e3 * adds.wallSeconds / adds.added;
	state.counters[prefix + "background_cpu_pct_of_core"] = 100 * adds.backgroundShare;
	// The single adds' CPU less the background's share of their wall time;
	// where the background is most of what was measured, no figure: the flag
	// says so rather than a 0 that reads as free adds.
	const std::optional<double> own = bench::ownCpuMsPerRequest(adds.cpuSeconds, adds.wallSeconds, adds.backgroundShare,
		adds.added);
	state.counters[prefix + "one_add_own_readable"] = own ? 1 : 0;
	if (own)
		state.counters[prefix + "one_add_own_cpu_ms"] = *own;
}

enum class Drawing { NoMap, Drawn, DrawnBesideTalmord };

void buildStore(benchmark::State& state, Drawing drawing)
{
	const bool drawn = drawing != Drawing::NoMap;
	std::optional<bench::TalmordBeside> talmord;
	if (drawing == Drawing::DrawnBesideTalmord) {
		talmord.emplace(suite, TALMORD_BIN);
		if (!talmord->serving()) {
			state.SkipWithError("talmord did not serve its SNMP client (see talmord.log)");
			return;
		}
	}
	bench::UserStore store = bench::userStoreOf(0);
	store.devices = uint32_t(state.range(0));
	store.devicesPerMap = drawn ? kDevicesPerMap : 0;
	store.servicesLast = true;
	const uint32_t singleAdds = bench::smokeRun() ? 5 : 50;
	const char* const dirNames[] = {"data-nomap-", "data-drawn-", "data-drawn-talmord-"};
	const std::string dir = dirNames[int(drawing)] + std::to_string(store.devices);
	zt::Looper& client = *suite.client();
	double buildSeconds = 0, elementsSeconds = 0, buildCpu = 0, servicesCpu = 0;
	SingleAdds single, settled;
	for (auto _ : state) {
		if (!bench::writeSettings(suite.root(), true, dir)) {
			state.SkipWithError("cannot write the settings");
			return;
		}
		pid_t wardex = bench::BenchProcesses::start(
			bench::BenchProcesses::wardexCommand("SERVICE_ADD_BENCH_WARDEX", WARDEX_BIN),
			suite.root() + "/wardex-" + dir + ".log");
		if (!bench::waitRunning(client)) {
			state.SkipWithError("wardex did not reach running");
			bench::stopServer(client, wardex);
			return;
		}
		// Looked up before the adds: once the store is built, a busy server
		// may answer later than the look-up waits.
		const uint32_t telnet = bench::findProbe(client, "telnet");
		const Clock::time_point start = Clock::now();
		const double cpuStart = bench::threadsCpuSeconds(wardex);
		double cpuAtServices = cpuStart;
		bench::FillWatch watch;
		watch.servicesStart = [&] {
			elementsSeconds = secondsSince(start);
			cpuAtServices = bench::threadsCpuSeconds(wardex);
		};
		std::string error;
		const bool filled = bench::fillStore(client, store, &error, &watch);
		buildSeconds = secondsSince(start);
		const double cpuEnd = bench::threadsCpuSeconds(wardex);
		buildCpu = cpuEnd - cpuStart;
		servicesCpu = cpuEnd - cpuAtServices;
		state.SetIterationTime(buildSeconds);
		if (filled) {
			single = addServicesOneByOne(client, wardex, watch.deviceIds, 0, singleAdds, telnet);
			std::this_thread::sleep_for(std::chrono::seconds(bench::smokeRun() ? 1 : kSettleSeconds));
			settled = addServicesOneByOne(client, wardex, watch.deviceIds, singleAdds, singleAdds, telnet);
		}
		bench::stopServer(client, wardex);
		if (!filled) {
			state.SkipWithError(("the store: " + error).c_str());
			return;
		}
	}
	if (single.added != singleAdds || settled.added != singleAdds) {
		state.SkipWithError(("added " + std::to_string(single.added + settled.added) + " single services").c_str());
		return;
	}
	const double serviceAdds = double(store.devices) * store.servicesPerDevice;
	const double servicesSeconds = buildSeconds - elementsSeconds;
	state.counters["devices"] = store.devices;
	state.counters["services_added"] = serviceAdds;
	state.counters["build_s"] = buildSeconds;
	state.counters["elements_s"] = elementsSeconds;
	state.counters["services_s"] = servicesSeconds;
	state.counters["build_wardex_cpu_s"] = buildCpu;
	state.counters["wardex_cpu_per_add_ms"] = 1e3 * servicesCpu / serviceAdds;
	state.counters["wall_per_add_ms"] = 1e3 * servicesSeconds / serviceAdds;
	setSingleCounters(state, "", single);
	setSingleCounters(state, "settled_", settled);
	const char* const references[] = {nullptr, "BM_BuildStoreOnNoMap/", "BM_BuildDrawnStore/"};
	state.SetLabel(drawn ? std::string("vs ") + references[int(drawing)] + std::to_string(store.devices) : "ours");
}

void BM_BuildStoreOnNoMap(benchmark::State& state) { buildStore(state, Drawing::NoMap); }
void BM_BuildDrawnStore(benchmark::State& state) { buildStore(state, Drawing::Drawn); }
void BM_BuildDrawnStoreBesideTalmord(benchmark::State& state) { buildStore(state, Drawing::DrawnBesideTalmord); }

void registerAll()
{
	const int devices = bench::smokeRun() ? 200 : 16666;
	using Case = std::pair<const char*, void (*)(benchmark::State&)>;
	for (const Case& c :
		{Case{"BM_BuildStoreOnNoMap", BM_BuildStoreOnNoMap}, Case{"BM_BuildDrawnStore", BM_BuildDrawnStore},
			Case{"BM_BuildDrawnStoreBesideTalmord", BM_BuildDrawnStoreBesideTalmord}})
		benchmark::RegisterBenchmark(c.first, c.second)
			->Arg(devices)
			->Iterations(1)
			->Unit(benchmark::kMillisecond)
			->UseManualTime();
}

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	Common schema;  // the object types' interfaces, for the objects the client sends
	if (!suite.makeRoot("/tmp/wardex-service-add-bench-XXXXXX") || !suite.startBroker() || !suite.connectClient()) {
		std::fprintf(stderr, "service_add_bench: could not start courierd\n");
		suite.stopAll();
		return 1;
	}
	suite.client()->onBrokerLost = [] {};
	registerAll();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	suite.stopAll();
	return 0;
}
