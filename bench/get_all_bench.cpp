// Reading every device through the bus as a user does, `ztc call 103,15
// --all` against a running wardex behind courierd (50,000 devices; 500 in a
// smoke run), beside the sqlite3 tool printing the same rows of the store
// ("select * from objs"), the floor of any read. Both print to /dev/null and
// take turns within each iteration. The walk's CPU is split by process:
//  - ztc and sqlite3: their own rusage (started through measured_run);
//  - wardex and courierd: what their threads ran during the walk (/proc);
// and the broker's CPU per byte it forwarded.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "bench/bench_processes.h"
#include "bench/enable_store.h"
#include "bench/process_usage.h"
#include "bench/run_size.h"
#include "platform/courier/errors.h"
#include "platform/courier/frame.h"
#include "platform/courier/keys.h"
#include "platform/kitbag/files.h"
#include "server/settings/settings_store.h"

namespace {

constexpr uint32_t kServerNumber = 103;
constexpr uint32_t kDevicesMap = 15;
const char* kDataDir = "data";

bench::BenchProcesses suite;
pid_t wardexPid = -1;

uint32_t deviceCount() { return bench::smokeRun() ? 500 : 50000; }
std::string dbPath() { return suite.root() + "/flash/user/" + kDataDir + "/wardex.db"; }

// The bytes the broker forwards in one walk: the same walk by the
// benchmark's own client, each request's frame as sent and each reply's as
// received (the broker's stamps on a request, a few dozen bytes, not
// counted). Walked once, outside the measurement.
uint64_t forwardedPerWalk()
{
	uint64_t bytes = 0;
	zt::message request;
	request.insert_vector(zt::SYS_TO, zt::Path{kServerNumber, kDevicesMap});
	request.insert(zt::SYS_COMMAND, zt::CMD_GETALL);
	for (;;) {
		zt::message reply = suite.client()->exchange(request, 10000);
		bytes += 2 * zt::kFramePrefixBytes + request.flatSize() + reply.flatSize();
		if (zt::isError(reply) || !reply.has(zt::OBJ_CONTINUE))
			return zt::isError(reply) ? 0 : bytes;
		request.insert(zt::OBJ_CONTINUE, reply.get<uint32_t>(zt::OBJ_CONTINUE));
	}
}

bool writeEnabledSettings()
{
	SettingsStore record;
	record.enabled = true;
	record.dataDirectory = kDataDir;
	zt::message m;
	record.save(m);
	std::string path = suite.root() + kSettingsStorePath;
	return std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()) == 0 &&
		zt::writeFileAtomic(path, m.flatten(), 0600);
}

// Polls the settings holder until the server says "running".
bool waitRunning()
{
	zt::message get;
	get.insert_vector(zt::SYS_TO, zt::Path{kServerNumber, HANDLER_SETTINGS});
	get.insert(zt::SYS_COMMAND, zt::CMD_GET);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
	while (std::chrono::steady_clock::now() < deadline) {
		zt::message record = suite.client()->exchange(get, 5000);
		if (!zt::isError(record) && record.get<std::string>(SETTINGS_STATE) == "running" &&
			record.get<bool>(zt::OBJ_DONE))
			return true;
		usleep(10000);
	}
	return false;
}

bool startServer()
{
	std::string dir = suite.root() + "/flash/user/" + kDataDir;
	bench::StoreMix devicesOnly;
	devicesOnly.devices = deviceCount();
	if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0 || !bench::writeStore(dbPath(), devicesOnly) ||
		!writeEnabledSettings())
		return false;
	wardexPid = suite.spawn({WARDEX_BIN}, suite.root() + "/wardex.log");
	return wardexPid > 0 && waitRunning();
}

// A program run through measured_run with its output thrown away; the shell
// execs it, so the rusage is the program's own.
bench::MeasuredRun runQuiet(const std::string& commandLine, const std::string& report)
{
	return bench::runMeasured(MEASURED_RUN_BIN, {"/bin/sh", "-c", "exec " + commandLine + " >/dev/null"},
		suite.root() + "/" + report);
}

void BM_GetAllDevicesVsSqlite3(benchmark::State& state)
{
	const std::string ztc = std::string(ZTC_BIN) + " call " + std::to_string(kServerNumber) + "," +
		std::to_string(kDevicesMap) + " --all";
	const std::string sqlite = "sqlite3 '" + dbPath() + "' 'select * from objs'";
	double sqliteCpu = 0, ztcCpu = 0, serverCpu = 0, brokerCpu = 0;
	const uint64_t forwarded = forwardedPerWalk();
	for (auto _ : state) {
		bench::MeasuredRun floor = runQuiet(sqlite, "sqlite3.report");
		double serverBefore = bench::threadsCpuSeconds(wardexPid);
		double brokerBefore = bench::threadsCpuSeconds(suite.brokerPid());
		bench::MeasuredRun walk = runQuiet(ztc, "ztc.report");
		serverCpu += bench::threadsCpuSeconds(wardexPid) - serverBefore;
		brokerCpu += bench::threadsCpuSeconds(suite.brokerPid()) - brokerBefore;
		sqliteCpu += floor.cpuSeconds;
		ztcCpu += walk.cpuSeconds;
		state.SetIterationTime(walk.wallSeconds);
		if (!floor.exitedZero || !walk.exitedZero) {
			state.SkipWithError(!floor.exitedZero ? "sqlite3 failed" : "ztc failed (see wardex.log)");
			return;
		}
	}
	const double n = double(state.iterations());
	const double total = ztcCpu + serverCpu + brokerCpu;
	state.counters["devices"] = deviceCount();
	state.counters["sqlite3_cpu_ms"] = 1e3 * sqliteCpu / n;
	state.counters["ztc_cpu_ms"] = 1e3 * ztcCpu / n;
	state.counters["wardex_cpu_ms"] = 1e3 * serverCpu / n;
	state.counters["courierd_cpu_ms"] = 1e3 * brokerCpu / n;
	state.counters["walk_cpu_ms"] = 1e3 * total / n;
	state.counters["walk_to_sqlite3"] = sqliteCpu > 0 ? total / sqliteCpu : 0;
	state.counters["forwarded_MiB"] = double(forwarded) / (1 << 20);
	state.counters["courierd_ns_per_byte"] = forwarded ? 1e9 * brokerCpu / n / double(forwarded) : 0;
	state.SetLabel("CPU of ztc+wardex+courierd vs the sqlite3 tool");
}

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	benchmark::Initialize(&argc, argv);
	if (!suite.makeRoot("/tmp/wardex-getall-bench-XXXXXX") || !suite.startBroker() || !suite.connectClient() ||
		!startServer()) {
		std::fprintf(stderr, "get_all_bench: could not start courierd and wardex\n");
		suite.stopAll();
		return 1;
	}
	suite.client()->onBrokerLost = [] {};
	benchmark::RegisterBenchmark("BM_GetAllDevicesVsSqlite3", BM_GetAllDevicesVsSqlite3)
		->Iterations(bench::smokeRun() ? 1 : 5)
		->UseManualTime()
		->Unit(benchmark::kMillisecond);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	suite.stopAll();
	return 0;
}
