// Enabling the server over a store as a user's looks (devices drawn on
// network maps with the default device label, each with two probed services and their data sources,
// notifications on every map; about 100,000 objects, and 1,000,000 with
// WARDEX_BENCH_LARGE set), made once per run by a wardex of this build from
// a client's adds over the bus, beside the floor of any load (objs_reader:
// every row of the objs table stepped through the SQLite C API and its bytes
// touched) and the sqlite3 tool reading the same table, each measured on its
// own:
//  - warm: the enabling job to "running" in this process, again and again,
//    with the resident memory it adds (bytes per object); once more with a
//    subscriber on the settings holder that reads every notification;
//  - cold: a fresh wardex process started against the store, as at boot,
//    timed until its settings say "running", with that process's peak
//    resident memory; the store's file pages are dropped from the page cache
//    before each run (posix_fadvise DONTNEED), for the reader and the
//    sqlite3 tool alike.
//    The first start is then held running for a minute (3 s in a smoke run):
//    its resident memory at "running" and at the end, and its CPU over the
//    minute, what every device drawn with the default label costs; once
//    more on a store of the same devices and services drawn on no map, to
//    tell what the drawing adds; and once more with talmord on the bus, so
//    that the labels' SNMP reads wait for their time-outs as on a router
//    (without it they fail at once);
//  - over the bus: a fresh wardex, started disabled, enabled by a client
//    that subscribed to the settings holder first and reads every
//    notification until "running", to show how many it gets and that it is
//    not cut off; timed as the cold start (from the process's start, the
//    store's pages dropped), beside which it stands;
//  - the floor and the sqlite3 tool: each start is followed by objs_reader's
//    and the tool's cold reads of the same store, started through
//    measured_run so that nothing of this process counts, and the cold
//    enable reports its time and CPU over each (time_to_reader,
//    cpu_to_reader: over the floor; time_to_sqlite3, cpu_to_sqlite3: over
//    the tool, whose hex text of each object makes it dearer than the read);
//    the tool's own runs also stand alone, with its peak resident memory.
//  - a store of Charts alone (100,000; 1,000 in a smoke run), whose names
//    must be unique, written straight into a table the server laid out: the
//    same cold start beside the same floor and tool, without the hold.
// The wardex processes measured are the build's own program, or the words of
// SERVER_ENABLE_BENCH_WARDEX: another build to compare before and after
// ("SERVER_ENABLE_BENCH_WARDEX=/tmp/old/wardex"), or one under a profiler
// ("valgrind --tool=callgrind --callgrind-out-file=... .../wardex"; its peak
// memory is then the profiler's).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_processes.h"
#include "bench/drained_socket.h"
#include "bench/live_requests.h"
#include "bench/process_usage.h"
#include "bench/run_size.h"
#include "bench/talmord_beside.h"
#include "bench/user_store.h"
#include "bench/written_store.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "server/app/app.h"
#include "server/core/server.h"
#include "server/settings/settings_store.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSubscriberPath = 0x10001;  // the in-process subscriber's address
constexpr std::chrono::seconds kRunningTimeout{300};
constexpr uint32_t kChartsMap = 42;

bench::BenchProcesses suite;

std::string dataDirName(uint32_t objects) { return "data-" + std::to_string(objects); }
std::string chartsDirName(uint32_t charts) { return "charts-" + std::to_string(charts); }
// The same devices and services drawn on no map, in a data directory of their own.
std::string noMapDirName(uint32_t objects) { return dataDirName(objects) + "-nomap"; }
std::string dbPathIn(const std::string& dir) { return suite.root() + "/flash/user/" + dir + "/wardex.db"; }
std::string dbPath(uint32_t objects) { return dbPathIn(dataDirName(objects)); }

bench::UserStore noMapStoreOf(uint32_t objects)
{
	bench::UserStore store = bench::userStoreOf(objects);
	store.devicesPerMap = 0;
	return store;
}

double fileMiB(const std::string& path)
{
	struct stat st {};
	return stat(path.c_str(), &st) == 0 ? double(st.st_size) / (1 << 20) : 0.0;
}

// The store in that data directory, made once per run.
bool ensureStoreIn(const std::string& dir, const bench::UserStore& store);
// The store of that size, its devices drawn.
bool ensureStore(uint32_t objects) { return ensureStoreIn(dataDirName(objects), bench::userStoreOf(objects)); }

// The rows of each store's objs table, the server's built-in objects among
// them, by data directory: the stores made in this run.
std::map<std::string, long> storedRows;

void setCounters(benchmark::State& state, uint32_t objects, const std::string& dir)
{
	state.counters["objects"] = objects;
	state.counters["stored_rows"] = double(storedRows[dir]);
	state.counters["db_MiB"] = fileMiB(dbPathIn(dir));
}

void setCommonCounters(benchmark::State& state, uint32_t objects) { setCounters(state, objects, dataDirName(objects)); }

std::string versus(const std::vector<std::string>& names, uint32_t objects)
{
	std::string label = "vs ";
	for (const std::string& name : names)
		label += (label.size() > 3 ? "," : "") + name + "/" + std::to_string(objects);
	return label;
}

// ---- warm: in this process ----

// A looper without a broker; with a sink, what it sends is written there.
class BenchLooper : public ServerLooper {
public:
	void send(const zt::message& m) override
	{
		if (sink)
			sink->write(m);
	}
	bench::DrainedSocket* sink = nullptr;
};

void runJobs(App& app)
{
	while (app.pendingJobs())
		app.step(false);
	app.step(false);
}

void setEnabled(App& app, bool enabled, const std::string& dir)
{
	zt::message change;
	change.insert(SETTINGS_ENABLED, enabled);
	change.insert(SETTINGS_DATA_DIR, dir);
	app.holder().cmdSet(change);
	runJobs(app);
}

// The objects the running server holds in the maps the store's adds filled
// (with the server's built-in ones among them).
uint32_t loadedObjects(App& app)
{
	uint32_t count = 0;
	for (uint32_t number : {10u, 15u, 17u, 24u, 41u, 74u})
		if (AMsgMap* map = app.server()->findMap(number))
			count += map->objectCount();
	return count;
}

void warmEnable(benchmark::State& state, bool subscriber)
{
	const uint32_t objects = uint32_t(state.range(0));
	if (!ensureStore(objects)) {
		state.SkipWithError("cannot write the store");
		return;
	}
	zt::LogCapture quiet;  // the server's log lines of every enable
	BenchLooper looper;
	std::unique_ptr<bench::DrainedSocket> sink;
	if (subscriber) {
		sink = std::make_unique<bench::DrainedSocket>();
		looper.sink = sink.get();
	}
	App app(looper);
	app.start();
	if (subscriber) {
		zt::message subscribe;
		subscribe.insert(zt::SYS_COMMAND, zt::CMD_SUBSCRIBE);
		subscribe.insert(zt::SYS_PERMISSIONS, 0xffffffffu);
		subscribe.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{kSubscriberPath});
		subscribe.insert_vector(zt::SYS_TO, std::vector<uint32_t>{HANDLER_SETTINGS});
		looper.dispatch(subscribe);
	}
	const std::string dir = dataDirName(objects);
	const long before = bench::residentKb(getpid());
	long grown = 0;
	size_t sentBefore = sink ? sink->messages() : 0;
	for (auto _ : state) {
		setEnabled(app, true, dir);
		if (app.record().state != "running") {
			state.SkipWithError(("not running: " + app.record().state).c_str());
			break;
		}
		state.PauseTiming();
		grown = std::max(grown, bench::residentKb(getpid()) - before);
		uint32_t loaded = loadedObjects(app);
		if (loaded < bench::userStoreOf(objects).objects()) {
			state.SkipWithError(("loaded " + std::to_string(loaded) + " objects").c_str());
			break;
		}
		setEnabled(app, false, dir);
		state.ResumeTiming();
	}
	setCommonCounters(state, objects);
	if (sink) {
		state.counters["notifications"] = double(sink->messages() - sentBefore) / double(state.iterations());
	} else {
		// Memory only where this process enabled nothing before.
		state.counters["rss_growth_MiB"] = double(grown) / 1024.0;
		state.counters["bytes_per_object"] = double(grown) * 1024.0 / objects;
		state.counters["peak_rss_MiB"] = double(bench::peakResidentKb(getpid())) / 1024.0;
	}
	// The sqlite3 tool reads cold: a warm enable has no reference of its own.
	state.SetLabel(subscriber ? versus({"BM_EnableWarm"}, objects) : "ours");
	app.finish();
}

void BM_EnableWarm(benchmark::State& state) { warmEnable(state, false); }
void BM_EnableWarmReadingSubscriber(benchmark::State& state) { warmEnable(state, true); }

// The sqlite3 tool reading the objs table with the store's pages dropped first.
bench::MeasuredRun readObjsColdIn(const std::string& dir)
{
	bench::dropCachedPages(dbPathIn(dir));
	return bench::runMeasured(MEASURED_RUN_BIN, {"sqlite3", dbPathIn(dir), "SELECT id, hex(obj) FROM objs;"},
		suite.root() + "/sqlite3.report");
}

// The floor: objs_reader stepping every row of the table through the SQLite
// C API, the store's pages dropped first.
bench::MeasuredRun readObjsFloorColdIn(const std::string& dir)
{
	bench::dropCachedPages(dbPathIn(dir));
	return bench::runMeasured(MEASURED_RUN_BIN, {OBJS_READER_BIN, dbPathIn(dir)}, suite.root() + "/objs_reader.report");
}
bench::MeasuredRun readObjsCold(uint32_t objects) { return readObjsColdIn(dataDirName(objects)); }

// ---- cold and over the bus: a wardex process of its own ----

// A wardex process on the bus; stopped and reaped by stop().
class WardexProcess {
public:
	explicit WardexProcess(const std::string& log)
		: WardexProcess(bench::BenchProcesses::wardexCommand("SERVER_ENABLE_BENCH_WARDEX", WARDEX_BIN), log)
	{
	}
	WardexProcess(const std::vector<std::string>& command, const std::string& log)
		: pid_(bench::BenchProcesses::start(command, log))
	{
	}
	pid_t pid() const { return pid_; }
	long peakResidentKb() const { return bench::peakResidentKb(pid_); }
	// Stops it and waits until the broker no longer routes to it, so that the
	// next one can take the number. Returns its peak resident memory until
	// then, KiB (read from the process itself: what reaping it reports would
	// count this benchmark's memory, which the fork held before the exec).
	long stop(zt::Looper& client)
	{
		long peakKb = peakResidentKb();
		bench::stopServer(client, pid_);
		return peakKb;
	}

private:
	pid_t pid_;
};

// The store is made by a wardex of this build, whatever program is measured:
// enabled on the store's empty data directory, it takes the adds, and writes
// its last rows when stopped.
bool ensureStoreIn(const std::string& dir, const bench::UserStore& store)
{
	if (storedRows.count(dir))
		return true;
	if (!bench::writeSettings(suite.root(), true, dir))
		return false;
	WardexProcess wardex({WARDEX_BIN, "--syslog-address", "127.0.0.1"}, suite.root() + "/wardex-store.log");
	std::string error = "wardex did not reach running (see wardex-store.log)";
	bool filled = bench::waitRunning(*suite.client(), kRunningTimeout) &&
		bench::fillStore(*suite.client(), store, &error);
	wardex.stop(*suite.client());
	if (!filled) {
		std::fprintf(stderr, "server_enable_bench: the store in %s: %s\n", dir.c_str(), error.c_str());
		return false;
	}
	storedRows[dir] = bench::storedRows(dbPathIn(dir));
	return true;
}

// A store of charts Charts: laid out by a wardex of this build on the empty
// data directory (its built-in objects written), the Charts then written
// into its table.
bool ensureChartsStore(uint32_t charts)
{
	const std::string dir = chartsDirName(charts);
	if (storedRows.count(dir))
		return true;
	if (!bench::writeSettings(suite.root(), true, dir))
		return false;
	WardexProcess wardex({WARDEX_BIN, "--syslog-address", "127.0.0.1"}, suite.root() + "/wardex-store.log");
	bool laidOut = bench::waitRunning(*suite.client(), kRunningTimeout);
	wardex.stop(*suite.client());
	if (!laidOut || !bench::writeNamedObjects(dbPathIn(dir), kChartsMap, charts)) {
		std::fprintf(stderr, "server_enable_bench: the store in %s could not be made\n", dir.c_str());
		return false;
	}
	storedRows[dir] = bench::storedRows(dbPathIn(dir));
	return true;
}

// What a started wardex does in the first minute after "running" (a few
// seconds in a smoke run): its resident memory at "running" and at the end,
// its peak, and its CPU seconds over the minute (the labels of every drawn
// device evaluated, their SNMP reads timing out, the services probed).
struct FirstMinute {
	long rssAtRunningKb = 0, rssAfterKb = 0, peakKb = 0;
	double seconds = 0, cpuSeconds = 0;
};

FirstMinute holdRunning(pid_t wardex, double cpuAtRunning)
{
	FirstMinute held;
	held.rssAtRunningKb = bench::residentKb(wardex);
	held.seconds = bench::smokeRun() ? 3 : 60;
	std::this_thread::sleep_for(std::chrono::duration<double>(held.seconds));
	held.rssAfterKb = bench::residentKb(wardex);
	held.peakKb = bench::peakResidentKb(wardex);
	held.cpuSeconds = bench::cpuSeconds(wardex) - cpuAtRunning;
	return held;
}

// Each start is followed by the floor's and the sqlite3 tool's cold reads of
// the same store, so that the ratios compare runs made under the same load.
// The first start is held running for a minute when hold is set. The store
// in dir was made.
void enableCold(benchmark::State& state, const std::string& dir, bool hold)
{
	const uint32_t objects = uint32_t(state.range(0));
	if (!storedRows.count(dir) || !bench::writeSettings(suite.root(), true, dir)) {
		state.SkipWithError("cannot write the store");
		return;
	}
	long peakKb = 0;
	double seconds = 0, cpu = 0, toolSeconds = 0, toolCpu = 0, floorSeconds = 0, floorCpu = 0, faults = 0;
	FirstMinute held;
	for (auto _ : state) {
		bench::dropCachedPages(dbPathIn(dir));
		Clock::time_point start = Clock::now();
		WardexProcess wardex(suite.root() + "/wardex-cold.log");
		bool running = bench::waitRunning(*suite.client(), kRunningTimeout);
		const double took = std::chrono::duration<double>(Clock::now() - start).count();
		const double cpuToRunning = bench::cpuSeconds(wardex.pid());
		cpu += cpuToRunning;
		faults += double(bench::minorFaults(wardex.pid()));
		state.SetIterationTime(took);
		seconds += took;
		// The start's peak: the first start is held after it, its peak read here.
		peakKb = std::max(peakKb, wardex.peakResidentKb());
		if (running && hold && held.seconds == 0)
			held = holdRunning(wardex.pid(), cpuToRunning);
		wardex.stop(*suite.client());
		if (!running) {
			state.SkipWithError("wardex did not reach running (see wardex-cold.log)");
			break;
		}
		bench::MeasuredRun floor = readObjsFloorColdIn(dir);
		if (!floor.exitedZero) {
			state.SkipWithError("objs_reader failed (see objs_reader.report)");
			break;
		}
		floorSeconds += floor.wallSeconds;
		floorCpu += floor.cpuSeconds;
		bench::MeasuredRun tool = readObjsColdIn(dir);
		toolSeconds += tool.wallSeconds;
		toolCpu += tool.cpuSeconds;
	}
	setCounters(state, objects, dir);
	state.counters["peak_rss_MiB"] = double(peakKb) / 1024.0;
	state.counters["peak_to_db"] = double(peakKb) / 1024.0 / fileMiB(dbPathIn(dir));
	const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
	state.counters["cpu_ms"] = 1e3 * cpu / n;
	state.counters["faults_to_running"] = faults / n;
	state.counters["sqlite3_cold_ms"] = 1e3 * toolSeconds / n;
	state.counters["sqlite3_cpu_ms"] = 1e3 * toolCpu / n;
	state.counters["time_to_sqlite3"] = toolSeconds > 0 ? seconds / toolSeconds : 0;
	state.counters["cpu_to_sqlite3"] = toolCpu > 0 ? cpu / toolCpu : 0;
	state.counters["reader_cold_ms"] = 1e3 * floorSeconds / n;
	state.counters["reader_cpu_ms"] = 1e3 * floorCpu / n;
	state.counters["time_to_reader"] = floorSeconds > 0 ? seconds / floorSeconds : 0;
	state.counters["cpu_to_reader"] = floorCpu > 0 ? cpu / floorCpu : 0;
	if (!hold)
		return;
	state.counters["rss_at_running_MiB"] = double(held.rssAtRunningKb) / 1024.0;
	state.counters["rss_after_hold_MiB"] = double(held.rssAfterKb) / 1024.0;
	state.counters["peak_rss_in_hold_MiB"] = double(held.peakKb) / 1024.0;
	state.counters["hold_s"] = held.seconds;
	state.counters["hold_cpu_s"] = held.cpuSeconds;
}

// The user's store of that size made, then its cold starts, the first held.
void enableColdOnUserStore(benchmark::State& state, const std::string& dir, const bench::UserStore& store)
{
	if (!ensureStoreIn(dir, store)) {
		state.SkipWithError("cannot write the store");
		return;
	}
	enableCold(state, dir, true);
}

void BM_EnableCold(benchmark::State& state)
{
	const uint32_t objects = uint32_t(state.range(0));
	enableColdOnUserStore(state, dataDirName(objects), bench::userStoreOf(objects));
	state.SetLabel(versus({"BM_Sqlite3ToolReadsObjs"}, objects));
}

void BM_EnableColdBesideTalmord(benchmark::State& state)
{
	const uint32_t objects = uint32_t(state.range(0));
	bench::TalmordBeside talmord(suite, TALMORD_BIN);
	if (!talmord.serving()) {
		state.SkipWithError("talmord did not serve its SNMP client (see talmord.log)");
		return;
	}
	enableColdOnUserStore(state, dataDirName(objects), bench::userStoreOf(objects));
	state.SetLabel(versus({"BM_EnableCold"}, objects));
}

// The same devices and services drawn on no map: what the drawing costs in
// the first minute is the difference to BM_EnableCold.
void BM_EnableColdOnNoMap(benchmark::State& state)
{
	const uint32_t objects = uint32_t(state.range(0));
	enableColdOnUserStore(state, noMapDirName(objects), noMapStoreOf(objects));
	state.SetLabel(versus({"BM_EnableCold"}, objects));
}

// A store of Charts alone: every stored name goes through the unique-name
// rule's map. objects is the count of Charts.
void BM_EnableColdCharts(benchmark::State& state)
{
	const uint32_t charts = uint32_t(state.range(0));
	if (!ensureChartsStore(charts)) {
		state.SkipWithError("cannot write the store");
		return;
	}
	enableCold(state, chartsDirName(charts), false);
	state.SetLabel("ours");  // its references ran within its iterations
}

// A bus client subscribed to the settings holder that reads every
// notification and leaves at "running" (published while the enabling job
// still ends, so not yet done).
class SettingsSubscriber : public zt::Looper {
public:
	void handleNotify(const zt::message& n) override
	{
		notifications++;
		if (n.get<std::string>(SETTINGS_STATE) == "running")
			leave();
	}
	size_t notifications = 0;
};

void BM_EnableOverBusReadingSubscriber(benchmark::State& state)
{
	const uint32_t objects = uint32_t(state.range(0));
	if (!ensureStore(objects) || !bench::writeSettings(suite.root(), false, dataDirName(objects))) {
		state.SkipWithError("cannot write the store");
		return;
	}
	size_t notifications = 0;
	bool cutOff = false, timedOut = false;
	long peakKb = 0;
	for (auto _ : state) {
		// Timed as the cold start is: from a cold page cache and the process's
		// start, so that the two differ only by the subscriber.
		bench::dropCachedPages(dbPath(objects));
		Clock::time_point start = Clock::now();
		WardexProcess wardex(suite.root() + "/wardex-subscribed.log");
		SettingsSubscriber subscriber;
		subscriber.onBrokerLost = [&] {
			cutOff = true;
			subscriber.leave();
		};
		zt::Timer deadline(
			[&] {
				timedOut = true;
				subscriber.leave();
			},
			&subscriber);
		bool ready = subscriber.connect({}, nullptr) && suite.waitAnswered(bench::settingsRequest(zt::CMD_GET)) &&
			!zt::isError(subscriber.exchange(bench::settingsRequest(zt::CMD_SUBSCRIBE), 5000));
		zt::message enable = bench::settingsRequest(zt::CMD_SET);
		enable.insert(SETTINGS_ENABLED, true);
		enable.insert(SETTINGS_DATA_DIR, dataDirName(objects));
		ready = ready && !zt::isError(subscriber.exchange(enable, 5000));
		deadline.start(kRunningTimeout);
		while (ready && subscriber.step(true)) {
		}
		state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
		notifications = subscriber.notifications;
		peakKb = std::max(peakKb, wardex.stop(*suite.client()));
		if (!ready || cutOff || timedOut) {
			state.SkipWithError(!ready ? "could not subscribe and enable"
					: cutOff           ? "the subscriber was cut off"
									   : "no running state within the time-out");
			break;
		}
	}
	setCommonCounters(state, objects);
	state.counters["notifications"] = double(notifications);
	state.counters["peak_rss_MiB"] = double(peakKb) / 1024.0;
	state.SetLabel(versus({"BM_EnableCold"}, objects));
}

// ---- the floor: the sqlite3 tool ----

void BM_Sqlite3ToolReadsObjs(benchmark::State& state)
{
	const uint32_t objects = uint32_t(state.range(0));
	if (!ensureStore(objects)) {
		state.SkipWithError("cannot write the store");
		return;
	}
	long peakKb = 0;
	for (auto _ : state) {
		bench::MeasuredRun run = readObjsCold(objects);
		state.SetIterationTime(run.wallSeconds);
		peakKb = std::max(peakKb, run.peakResidentKb);
		if (!run.exitedZero) {
			state.SkipWithError("sqlite3 failed");
			break;
		}
	}
	setCommonCounters(state, objects);
	state.counters["peak_rss_MiB"] = double(peakKb) / 1024.0;
	state.counters["peak_to_db"] = double(peakKb) / 1024.0 / fileMiB(dbPath(objects));
}

void registerAll()
{
	std::vector<uint32_t> sizes = bench::smokeRun() ? std::vector<uint32_t>{1000} : std::vector<uint32_t>{100000};
	if (bench::largeRuns())
		sizes.push_back(1000000);
	for (uint32_t objects : sizes) {
		const int repeats = bench::smokeRun() || objects >= 1000000 ? 1 : 5;
		auto add = [&](const char* name, void (*fn)(benchmark::State&), int iterations, bool manual) {
			benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, fn);
			b->Arg(objects)->Iterations(iterations)->Unit(benchmark::kMillisecond);
			if (manual)
				b->UseManualTime();
		};
		add("BM_EnableWarm", BM_EnableWarm, repeats, false);
		add("BM_EnableWarmReadingSubscriber", BM_EnableWarmReadingSubscriber, repeats, false);
		add("BM_EnableCold", BM_EnableCold, repeats, true);
		add("BM_EnableColdOnNoMap", BM_EnableColdOnNoMap, repeats, true);
		add("BM_EnableColdBesideTalmord", BM_EnableColdBesideTalmord, repeats, true);
		add("BM_EnableOverBusReadingSubscriber", BM_EnableOverBusReadingSubscriber, 1, true);
		add("BM_Sqlite3ToolReadsObjs", BM_Sqlite3ToolReadsObjs, repeats, true);
	}
	const uint32_t charts = bench::smokeRun() ? 1000 : 100000;
	benchmark::RegisterBenchmark("BM_EnableColdCharts", BM_EnableColdCharts)
		->Arg(charts)
		->Iterations(bench::smokeRun() ? 1 : 5)
		->Unit(benchmark::kMillisecond)
		->UseManualTime();
}

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	benchmark::Initialize(&argc, argv);
	if (!suite.makeRoot("/tmp/wardex-enable-bench-XXXXXX") || !suite.startBroker() || !suite.connectClient()) {
		std::fprintf(stderr, "server_enable_bench: could not start courierd\n");
		suite.stopAll();
		return 1;
	}
	suite.client()->onBrokerLost = [] {};
	registerAll();
	std::printf("server_enable_bench: cold = a fresh process (wardex, sqlite3) with the store's file pages dropped "
				"from the page cache just before (posix_fadvise DONTNEED, after fdatasync), on both sides\n");
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	suite.stopAll();
	return 0;
}
