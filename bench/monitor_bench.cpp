// The monitoring engine's main-thread cost: 10,000 ping services of a
// running server (real maps, outage history and chart data sources) taking
// one probe result each per round, alternately all failures and all
// successes, with the requests answered by the bench instead of the bus.
// Reports results per second and main-thread CPU per result.
//
// With MONITOR_BENCH_HOLD_S set (seconds, a few minutes), a second case runs
// the real programs (courierd, talmord, wardex): 10,000 ping services at a
// 30 s interval against loopback addresses (127.0.0.1 on), held that long.
// It reports wardex's CPU share and resident memory, and from the stored
// chart samples how many probe periods came late (a gap above 31 s between
// two samples of one service).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "bench/bench_processes.h"
#include "bench/bench_server.h"
#include "bench/live_requests.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/app/app.h"
#include "server/core/server.h"
#include "server/history/history_tables.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/monitor_hooks.h"
#include "server/monitor/service_work.h"
#include "server/outage/outages.h"
#include "server/settings/settings_store.h"

namespace {

constexpr uint32_t kServiceCount = 10000;
constexpr uint32_t kDevicesMap = 15, kServicesMap = 17;

// Outage changes go to the running server's history.
class BenchHooks : public HeldRequests {
public:
	void serviceDown(uint32_t serviceId, uint32_t deviceId, uint32_t mapId, uint32_t now) override
	{
		outages->serviceDown(serviceId, deviceId, mapId, now);
	}
	void serviceUp(uint32_t serviceId, uint32_t now) override { outages->serviceUp(serviceId, now); }

	Outages* outages = nullptr;  // the app's server's, once it runs
};

char benchRoot[] = "/tmp/wardex-monitor-bench.XXXXXX";

void BM_ServiceResults(benchmark::State& state)
{
	makeBenchRoot(benchRoot);
	BenchHooks hooks;
	QuietLooper looper;
	App app(looper);
	startEnabled(app, &hooks);
	hooks.outages = &app.server()->history()->outages().outages();

	addPingedDevices(looper, kServiceCount);
	PingRounds rounds(hooks, app);
	size_t results = 0;
	for (auto _ : state) {
		results += rounds.answer();
		state.PauseTiming();
		rounds.startNext();
		state.ResumeTiming();
	}
	state.counters["results/s"] = benchmark::Counter(double(results), benchmark::Counter::kIsRate);
	state.counters["cpu_us/result"] = results ? rounds.cpuSeconds * 1e6 / double(results) : 0;
	state.SetItemsProcessed(int64_t(results));
	app.finish();
}
BENCHMARK(BM_ServiceResults)->Unit(benchmark::kMillisecond)->Iterations(20);

// --- the real programs ---

// User and system CPU seconds of a process so far.
double processCpuSeconds(pid_t pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
	std::istringstream fields(text.substr(text.rfind(')') + 2));
	std::string field;
	double ticks = 0;
	for (int i = 3; i <= 15 && fields >> field; i++)
		if (i == 14 || i == 15)
			ticks += std::stod(field);
	return ticks / double(sysconf(_SC_CLK_TCK));
}

long residentKb(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line))
		if (line.rfind("VmRSS:", 0) == 0)
			return std::atol(line.c_str() + 6);
	return 0;
}

struct Lateness {
	uint64_t samples = 0, gaps = 0, late = 0;
	uint32_t worstGap = 0;  // seconds
};

// The gaps between successive raw samples of each source, from the file.
Lateness readLateness(const std::string& db)
{
	Lateness out;
	sqlite3* handle = nullptr;
	if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
		return out;
	sqlite3_stmt* rows = nullptr;
	sqlite3_prepare_v2(handle,
		"SELECT sourceIDandTime >> 32, sourceIDandTime & 4294967295 FROM chart_values_raw ORDER BY sourceIDandTime;",
		-1, &rows, nullptr);
	int64_t lastSource = -1;
	uint32_t lastTime = 0;
	while (rows && sqlite3_step(rows) == SQLITE_ROW) {
		int64_t source = sqlite3_column_int64(rows, 0);
		auto time = uint32_t(sqlite3_column_int64(rows, 1));
		out.samples++;
		if (source == lastSource) {
			uint32_t gap = time - lastTime;
			out.gaps++;
			out.late += gap > 31 ? 1 : 0;
			out.worstGap = std::max(out.worstGap, gap);
		}
		lastSource = source;
		lastTime = time;
	}
	sqlite3_finalize(rows);
	sqlite3_close(handle);
	return out;
}

uint32_t addThroughBus(zt::Looper& client, uint32_t map, BaseObject& object)
{
	zt::message fields;
	object.save(fields, MASK_CLIENT);
	zt::message reply = client.exchange(bench::serverRequest(map, zt::CMD_ADDOBJ, fields), 10000);
	return zt::isError(reply) ? BADID : reply.get<uint32_t>(zt::OBJ_ID);
}

void BM_RealPingServices(benchmark::State& state)
{
	unsigned hold = unsigned(std::atoi(std::getenv("MONITOR_BENCH_HOLD_S")));
	bench::BenchProcesses suite;
	Common schema;
	if (!suite.makeRoot("/tmp/wardex-monitor-live-XXXXXX") || !suite.startBroker()) {
		state.SkipWithError("no broker");
		return;
	}
	std::system(("bash " WARDEX_SOURCE_DIR "/scripts/install_files.sh '" + suite.root() + "' >/dev/null").c_str());
	suite.spawn({TALMORD_BIN}, suite.root() + "/talmord.log");
	pid_t wardex = suite.spawn({WARDEX_BIN, "--syslog-address", "127.0.0.1"}, suite.root() + "/wardex.log");
	zt::Looper* client = suite.connectClient();
	zt::message on;
	on.insert(1, true);
	on.insert(2, std::string("data"));
	zt::message enable = bench::serverRequest(100, 0xfe000e, on);
	if (!client || !suite.waitAnswered(enable)) {
		state.SkipWithError("wardex did not answer");
		suite.stopAll();
		return;
	}
	std::this_thread::sleep_for(std::chrono::seconds(3));
	uint32_t ping = bench::findProbe(*client, "ping");
	for (uint32_t i = 0; i < kServiceCount; i++) {
		Device d;
		d.name = "host " + std::to_string(i);
		d.addresses = {htonl(0x7f000001 + i)};
		Service s;
		s.deviceID = addThroughBus(*client, kDevicesMap, d);
		s.probeID = ping;
		s.probeInterval = 30;
		addThroughBus(*client, kServicesMap, s);
	}
	double cpu = 0;
	for (auto _ : state) {
		double before = processCpuSeconds(wardex);
		std::this_thread::sleep_for(std::chrono::seconds(hold));
		cpu = processCpuSeconds(wardex) - before;
	}
	state.counters["wardex_cpu_percent"] = cpu * 100.0 / hold;
	state.counters["wardex_rss_mb"] = double(residentKb(wardex)) / 1024.0;
	kill(wardex, SIGTERM);
	waitpid(wardex, nullptr, 0);
	Lateness l = readLateness(suite.root() + "/flash/user/data/wardex.db");
	state.counters["samples"] = double(l.samples);
	state.counters["late_periods"] = double(l.late);
	state.counters["late_percent"] = l.gaps ? 100.0 * double(l.late) / double(l.gaps) : 0;
	state.counters["worst_gap_s"] = l.worstGap;
	suite.stopAll();
}

}  // namespace

int main(int argc, char** argv)
{
	// The real programs' case holds them for minutes: it runs only when asked
	// for. Were it there and skipped, its error would fail every run.
	if (std::getenv("MONITOR_BENCH_HOLD_S"))
		benchmark::RegisterBenchmark("BM_RealPingServices", BM_RealPingServices)
			->Unit(benchmark::kSecond)
			->Iterations(1)
			->UseRealTime();
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
