// Reading every device through the bus as a user does, `ztc call 103,15
// --all` against a running wardex behind courierd (50,000 devices, added by
// a client over the bus as a user's are; 500 in a smoke run), beside the
// sqlite3 tool printing the same rows of the store ("select * from objs"
// over the devices' ids), the floor of any read. Both print to /dev/null and
// take turns within each iteration. The walk's CPU is split by process:
//  - ztc and sqlite3: their own rusage (started through measured_run);
//  - wardex and courierd: what their threads ran during the walk (/proc);
// and the broker's CPU per byte it forwarded. Beside them the floor of the
// bus itself: bare peers taking the same page round trips (a client sending
// the walk's requests one at a time through a relay to a pager that answers
// each with the walk's next page, all of them moving frames unparsed), so
// what the walk costs above the bytes it moves shows; and the same bytes
// taken by the bare peers in 256 KiB pages, and in the walk's pages with 8
// requests in flight, so that what the count of stop-and-wait round trips
// costs shows (a client of the protocol can do neither: a page's size is
// the protocol's, and the next page's start comes in the page before).
// GET_ALL_BENCH_ZTC and GET_ALL_BENCH_WARDEX name other builds of the two
// programs, or the programs under a profiler ("valgrind --tool=callgrind
// .../ztc"), so that where a page's instructions go can be seen on this walk.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bare_peers.h"
#include "bench/bench_processes.h"
#include "bench/frame_io.h"
#include "bench/live_requests.h"
#include "bench/process_usage.h"
#include "bench/run_size.h"
#include "bench/user_store.h"
#include "platform/courier/errors.h"
#include "platform/courier/frame.h"
#include "platform/courier/keys.h"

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
	uint64_t forwarded = 0;                    // 0: the walk failed
	uint32_t firstId = zt::BADID, lastId = 0;  // of the devices walked
	std::string request;                       // the last request's frame
	std::vector<std::string> replies;          // every page's frame, in order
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
		for (const zt::message& item : reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS)) {
			walk.firstId = std::min(walk.firstId, item.get<uint32_t>(zt::OBJ_ID));
			walk.lastId = std::max(walk.lastId, item.get<uint32_t>(zt::OBJ_ID));
		}
		if (!reply.has(zt::OBJ_CONTINUE))
			return walk;
		request.insert(zt::OBJ_CONTINUE, reply.get<uint32_t>(zt::OBJ_CONTINUE));
	}
}

// Bytes of a page that the bare peers take in the walk's round trips
// beside the protocol's 16 KiB: the same bytes in a sixteenth of the trips.
constexpr size_t kLargePageBytes = 256 * 1024;
// Requests the bare client keeps in flight beside stop-and-wait.
constexpr int kPipelined = 8;

// The same bytes as pages, joined into frames of at least pageBytes of
// payload each (the last may hold less).
std::vector<std::string> joinedPages(const std::vector<std::string>& pages, size_t pageBytes)
{
	std::vector<std::string> joined;
	std::string payload;
	auto close = [&] {
		std::string& frame = joined.emplace_back(zt::kFramePrefixBytes, '\0');
		for (size_t i = 0; i < zt::kFramePrefixBytes; i++)
			frame[i] = char(payload.size() >> (8 * i));  // little-endian
		frame += payload;
		payload.clear();
	};
	for (const std::string& page : pages) {
		payload.append(page, zt::kFramePrefixBytes);
		if (payload.size() >= pageBytes)
			close();
	}
	if (!payload.empty())
		close();
	return joined;
}

// A bare pager answering with pages and the relay in front of it.
struct BarePeers {
	pid_t pager = -1, relay = -1;
	std::string socket;
	size_t pages = 0;
};
BarePeers protocolPages, largePages;

bool startBarePeers(BarePeers& peers, const std::vector<std::string>& pages, const std::string& name)
{
	int pagerFd = -1;
	peers.socket = suite.root() + "/" + name + ".sock";
	peers.pages = pages.size();
	peers.pager = bench::startBarePager(&pagerFd, pages);
	if (peers.pager > 0)
		suite.adopt(peers.pager);
	peers.relay = peers.pager > 0 ? bench::startRelay(peers.socket, pagerFd) : -1;
	if (peers.relay > 0)
		suite.adopt(peers.relay);
	if (pagerFd >= 0)
		close(pagerFd);
	return peers.relay > 0;
}

struct BareCpu {
	bool ok = false;
	double client = 0, relay = 0, pager = 0;
	double total() const { return client + relay + pager; }
	void add(const BareCpu& other)
	{
		client += other.client;
		relay += other.relay;
		pager += other.pager;
	}
};

// The round trips of one walk through peers' pages taken once by a bare
// client, inFlight requests outstanding (ztc has one), and the CPU each of
// the three used for it.
BareCpu bareWalk(const BarePeers& peers, const std::string& request, int inFlight)
{
	BareCpu cpu;
	bench::LoadPipes pipes;
	if (pipe(pipes.go) != 0 || pipe(pipes.done) != 0 || pipe(pipes.leave) != 0)
		return cpu;
	int fd = bench::connectUnixSocket(peers.socket);
	pid_t client = fd >= 0 ? bench::startLoadClient(fd, request, inFlight, int(peers.pages), pipes) : -1;
	if (fd >= 0)
		close(fd);
	for (int end : {pipes.go[0], pipes.done[1], pipes.leave[0]})
		close(end);
	double relayBefore = bench::threadsCpuSeconds(peers.relay);
	double pagerBefore = bench::threadsCpuSeconds(peers.pager);
	close(pipes.go[1]);
	char done = 0;
	bool answered = client > 0 && bench::readFull(pipes.done[0], &done, 1);
	cpu.relay = bench::threadsCpuSeconds(peers.relay) - relayBefore;
	cpu.pager = bench::threadsCpuSeconds(peers.pager) - pagerBefore;
	close(pipes.done[0]);
	close(pipes.leave[1]);
	if (client > 0) {
		bench::ChildEnd end = bench::reap(client);
		cpu.client = end.cpuSeconds;
		cpu.ok = answered && end.exitedZero;
	}
	return cpu;
}

// The devices are a client's adds to the running server, as a user's are.
bool startServer()
{
	if (!bench::writeSettings(suite.root(), true, kDataDir))
		return false;
	wardexPid = suite.spawn(bench::BenchProcesses::wardexCommand("GET_ALL_BENCH_WARDEX", WARDEX_BIN),
		suite.root() + "/wardex.log");
	std::string error = "wardex did not reach running (see wardex.log)";
	if (wardexPid > 0 && bench::waitRunning(*suite.client()) &&
		bench::fillStore(*suite.client(), bench::devicesOnly(deviceCount()), &error))
		return true;
	std::fprintf(stderr, "get_all_bench: the store of %u devices: %s\n", deviceCount(), error.c_str());
	return false;
}

// The rows of the store whose ids lie in the devices' range, once the
// server's commits (every 10 s) wrote them all; -1 when they did not come
// within a minute.
long storedDeviceRows(const WalkFrames& walk)
{
	const std::string devices = "id BETWEEN " + std::to_string(walk.firstId) + " AND " + std::to_string(walk.lastId);
	for (int tries = 0; tries < 120; tries++, usleep(500000)) {
		long rows = bench::storedRows(dbPath(), devices);
		if (rows >= long(deviceCount()))
			return rows;
	}
	return -1;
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
	double sqliteCpu = 0, ztcCpu = 0, serverCpu = 0, brokerCpu = 0;
	BareCpu stopAndWait, largeSum, pipelinedSum;
	const WalkFrames recorded = recordWalk();
	const uint64_t forwarded = recorded.forwarded;
	const std::vector<std::string> large = joinedPages(recorded.replies, kLargePageBytes);
	if (!forwarded || !startBarePeers(protocolPages, recorded.replies, "relay") ||
		!startBarePeers(largePages, large, "relay-large")) {
		state.SkipWithError("the walk or the bare peers failed");
		return;
	}
	// The devices alone: the store also holds the server's built-in objects.
	const long rows = storedDeviceRows(recorded);
	if (rows != long(deviceCount())) {
		state.SkipWithError(("the devices' id range holds " + std::to_string(rows) + " stored rows").c_str());
		return;
	}
	const std::string sqlite = "sqlite3 '" + dbPath() + "' 'select * from objs where id between " +
		std::to_string(recorded.firstId) + " and " + std::to_string(recorded.lastId) + "'";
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
		BareCpu bare = bareWalk(protocolPages, recorded.request, 1);
		BareCpu joined = bareWalk(largePages, recorded.request, 1);
		BareCpu pipelined = bareWalk(protocolPages, recorded.request, kPipelined);
		if (!bare.ok || !joined.ok || !pipelined.ok) {
			state.SkipWithError("the bare peers failed");
			return;
		}
		stopAndWait.add(bare);
		largeSum.add(joined);
		pipelinedSum.add(pipelined);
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
	const double bareCpu = stopAndWait.total();
	state.counters["bare_client_cpu_ms"] = 1e3 * stopAndWait.client / n;
	state.counters["bare_relay_cpu_ms"] = 1e3 * stopAndWait.relay / n;
	state.counters["bare_pager_cpu_ms"] = 1e3 * stopAndWait.pager / n;
	state.counters["bare_cpu_ms"] = 1e3 * bareCpu / n;
	state.counters["walk_to_bare"] = bareCpu > 0 ? total / bareCpu : 0;
	state.counters["relay_ns_per_byte"] = 1e9 * stopAndWait.relay / n / double(forwarded);
	// What the same bytes cost the bare peers in fewer round trips, or with
	// the trips' waits overlapped: the part of the floor that the number of
	// stop-and-wait trips makes.
	state.counters["bare_to_sqlite3"] = sqliteCpu > 0 ? bareCpu / sqliteCpu : 0;
	state.counters["large_pages"] = double(large.size());
	state.counters["bare_large_cpu_ms"] = 1e3 * largeSum.total() / n;
	state.counters["bare_large_to_sqlite3"] = sqliteCpu > 0 ? largeSum.total() / sqliteCpu : 0;
	state.counters["bare_pipelined_cpu_ms"] = 1e3 * pipelinedSum.total() / n;
	state.counters["bare_pipelined_to_sqlite3"] = sqliteCpu > 0 ? pipelinedSum.total() / sqliteCpu : 0;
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
