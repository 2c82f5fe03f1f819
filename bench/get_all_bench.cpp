// Reading every device through the bus as a user does, `ztc call 103,15
// --all` against a running wardex behind courierd (50,000 devices; 500 in a
// smoke run), beside the sqlite3 tool printing the same rows of the store
// ("select * from objs"), the floor of any read. Both print to /dev/null and
// take turns within each iteration. The walk's CPU is split by process:
//  - ztc and sqlite3: their own rusage (started through measured_run);
//  - wardex and courierd: what their threads ran during the walk (/proc);
// and the broker's CPU per byte it forwarded. Beside them the floor of the
// bus itself: bare peers taking the same page round trips (a client sending
// the walk's requests one at a time through a relay to a pager that answers
// each with the walk's next page, all of them moving frames unparsed), so
// what the walk costs above the bytes it moves shows.
// GET_ALL_BENCH_ZTC and GET_ALL_BENCH_WARDEX name other builds of the two
// programs, or the programs under a profiler ("valgrind --tool=callgrind
// .../ztc"), so that where a page's instructions go can be seen on this walk.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bare_peers.h"
#include "bench/bench_processes.h"
#include "bench/enable_store.h"
#include "bench/frame_io.h"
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

// One walk by the benchmark's own client, outside the measurement: the
// bytes the broker forwards (each request's frame as sent and each reply's
// as received; the broker's stamps on a request, a few dozen bytes, not
// counted), and the frames for the bare peers to take the same round trips.
struct WalkFrames {
	uint64_t forwarded = 0;            // 0: the walk failed
	std::string request;               // the last request's frame
	std::vector<std::string> replies;  // every page's frame, in order
};

WalkFrames recordWalk()
{
	WalkFrames walk;
	zt::message request;
	request.insert_vector(zt::SYS_TO, zt::Path{kServerNumber, kDevicesMap});
	request.insert(zt::SYS_COMMAND, zt::CMD_GETALL);
	for (;;) {
		zt::message reply = suite.client()->exchange(request, 10000);
		if (zt::isError(reply))
			return {};
		walk.forwarded += 2 * zt::kFramePrefixBytes + request.flatSize() + reply.flatSize();
		walk.request.clear();
		zt::appendFrame(walk.request, request);
		zt::appendFrame(walk.replies.emplace_back(), reply);
		if (!reply.has(zt::OBJ_CONTINUE))
			return walk;
		request.insert(zt::OBJ_CONTINUE, reply.get<uint32_t>(zt::OBJ_CONTINUE));
	}
}

// The bare peers' pager and the relay in front of it.
pid_t barePager = -1, bareRelay = -1;
std::string relaySocket() { return suite.root() + "/relay.sock"; }

bool startBarePeers(const WalkFrames& walk)
{
	int pagerFd = -1;
	barePager = bench::startBarePager(&pagerFd, walk.replies);
	if (barePager > 0)
		suite.adopt(barePager);
	bareRelay = barePager > 0 ? bench::startRelay(relaySocket(), pagerFd) : -1;
	if (bareRelay > 0)
		suite.adopt(bareRelay);
	if (pagerFd >= 0)
		close(pagerFd);
	return bareRelay > 0;
}

struct BareCpu {
	bool ok = false;
	double client = 0, relay = 0, pager = 0;
};

// The walk's page round trips taken once by the bare peers, one request in
// flight as ztc has, and the CPU each of the three used for it.
BareCpu bareWalk(const WalkFrames& walk)
{
	BareCpu cpu;
	bench::LoadPipes pipes;
	if (pipe(pipes.go) != 0 || pipe(pipes.done) != 0 || pipe(pipes.leave) != 0)
		return cpu;
	int fd = bench::connectUnixSocket(relaySocket());
	pid_t client = fd >= 0 ? bench::startLoadClient(fd, walk.request, 1, int(walk.replies.size()), pipes) : -1;
	if (fd >= 0)
		close(fd);
	for (int end : {pipes.go[0], pipes.done[1], pipes.leave[0]})
		close(end);
	double relayBefore = bench::threadsCpuSeconds(bareRelay);
	double pagerBefore = bench::threadsCpuSeconds(barePager);
	close(pipes.go[1]);
	char done = 0;
	bool answered = client > 0 && bench::readFull(pipes.done[0], &done, 1);
	cpu.relay = bench::threadsCpuSeconds(bareRelay) - relayBefore;
	cpu.pager = bench::threadsCpuSeconds(barePager) - pagerBefore;
	close(pipes.done[0]);
	close(pipes.leave[1]);
	if (client > 0) {
		bench::ChildEnd end = bench::reap(client);
		cpu.client = end.cpuSeconds;
		cpu.ok = answered && end.exitedZero;
	}
	return cpu;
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
	wardexPid = suite.spawn(bench::BenchProcesses::commandFromEnv("GET_ALL_BENCH_WARDEX", WARDEX_BIN),
		suite.root() + "/wardex.log");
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
	std::string ztc;
	for (const std::string& word : bench::BenchProcesses::commandFromEnv("GET_ALL_BENCH_ZTC", ZTC_BIN))
		ztc += word + " ";
	ztc += "call " + std::to_string(kServerNumber) + "," + std::to_string(kDevicesMap) + " --all";
	const std::string sqlite = "sqlite3 '" + dbPath() + "' 'select * from objs'";
	double sqliteCpu = 0, ztcCpu = 0, serverCpu = 0, brokerCpu = 0;
	BareCpu bareSum;
	const WalkFrames recorded = recordWalk();
	const uint64_t forwarded = recorded.forwarded;
	if (!forwarded || !startBarePeers(recorded)) {
		state.SkipWithError("the walk or the bare peers failed");
		return;
	}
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
		BareCpu bare = bareWalk(recorded);
		if (!bare.ok) {
			state.SkipWithError("the bare peers failed");
			return;
		}
		bareSum.client += bare.client;
		bareSum.relay += bare.relay;
		bareSum.pager += bare.pager;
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
	state.counters["pages"] = double(recorded.replies.size());
	// Each bare peer beside the process that does its part in the walk.
	const double bareCpu = bareSum.client + bareSum.relay + bareSum.pager;
	state.counters["bare_client_cpu_ms"] = 1e3 * bareSum.client / n;
	state.counters["bare_relay_cpu_ms"] = 1e3 * bareSum.relay / n;
	state.counters["bare_pager_cpu_ms"] = 1e3 * bareSum.pager / n;
	state.counters["bare_cpu_ms"] = 1e3 * bareCpu / n;
	state.counters["walk_to_bare"] = bareCpu > 0 ? total / bareCpu : 0;
	state.counters["relay_ns_per_byte"] = 1e9 * bareSum.relay / n / double(forwarded);
	state.SetLabel("CPU of ztc+wardex+courierd vs the sqlite3 tool");
}

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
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
