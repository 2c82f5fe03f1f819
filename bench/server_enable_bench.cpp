// Enabling the server over a store of 100,000 objects (10,000 devices, 60,000
// services, 30,000 spread over device groups, networks and data sources): the time
// from the enabling job to "running" and the resident memory it leaves,
// beside the sqlite3 tool reading the same objs table (the floor of any load).
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/courier/keys.h"
#include "server/app/app.h"
#include "server/settings/settings_store.h"

namespace {

constexpr uint32_t kDevices = 10000;
constexpr uint32_t kServices = 60000;
constexpr uint32_t kEachOther = 10000;
constexpr uint32_t kFirstId = 100000;
constexpr uint32_t kServiceDeviceKey = 0x102ee1;  // Service deviceID

// A looper that sends nothing: the bench has no broker.
class QuietLooper : public ServerLooper {
public:
	void send(const zt::message&) override {}
};

// The platform root of the run, removed at exit (a plain buffer: it outlives
// every static destructor).
char benchRoot[] = "/tmp/wardex-enable-bench.XXXXXX";

std::string rootDir()
{
	static bool made = [] {
		mkdtemp(benchRoot);
		setenv("ZT_ROOT", benchRoot, 1);
		std::atexit([] { std::system((std::string("rm -rf '") + benchRoot + "'").c_str()); });
		return true;
	}();
	(void)made;
	return benchRoot;
}

std::string dbPath() { return rootDir() + "/flash/user/data/wardex.db"; }

std::string row(uint32_t type, uint32_t id, const std::string& name, uint32_t ownerKey = 0, uint32_t owner = 0)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{type});
	m.insert(zt::OBJ_ID, id);
	m.insert(zt::OBJ_NAME, name);
	if (ownerKey)
		m.insert(ownerKey, owner);
	return m.flatten();
}

// The store, written once with the SQLite library in the server's schema.
void makeStore()
{
	static bool made = false;
	if (made)
		return;
	made = true;
	std::system(("mkdir -p '" + rootDir() + "/flash/user/data'").c_str());
	sqlite3* db = nullptr;
	sqlite3_open(dbPath().c_str(), &db);
	sqlite3_exec(db, "CREATE TABLE objs (id integer primary key, obj blob); PRAGMA user_version=2; BEGIN;", nullptr,
		nullptr, nullptr);
	sqlite3_stmt* insert = nullptr;
	sqlite3_prepare_v2(db, "INSERT INTO objs VALUES(?1, ?2);", -1, &insert, nullptr);
	uint32_t id = kFirstId;
	auto put = [&](const std::string& blob) {
		sqlite3_bind_int64(insert, 1, id++);
		sqlite3_bind_blob(insert, 2, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
		sqlite3_step(insert);
		sqlite3_reset(insert);
	};
	const uint32_t firstDevice = id;
	for (uint32_t i = 0; i < kDevices; i++)
		put(row(15, id, "device " + std::to_string(i)));
	for (uint32_t i = 0; i < kServices; i++)
		put(row(17, id, "service " + std::to_string(i), kServiceDeviceKey, firstDevice + i % kDevices));
	for (uint32_t type : {49u, 16u, 41u})
		for (uint32_t i = 0; i < kEachOther; i++)
			put(row(type, id, "object " + std::to_string(type) + "." + std::to_string(i)));
	sqlite3_finalize(insert);
	sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
	sqlite3_close(db);
}

long residentKb()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line))
		if (line.rfind("VmRSS:", 0) == 0)
			return std::atol(line.c_str() + 6);
	return 0;
}

void runJobs(App& app)
{
	while (app.pendingJobs())
		app.step(false);
	app.step(false);
}

void BM_EnableStore(benchmark::State& state)
{
	makeStore();
	QuietLooper looper;
	App app(looper);
	app.start();
	long before = residentKb();
	long after = 0;
	for (auto _ : state) {
		zt::message on;
		on.insert(SETTINGS_ENABLED, true);
		on.insert(SETTINGS_DATA_DIR, std::string("data"));
		app.holder().cmdSet(on);
		runJobs(app);
		if (app.record().state != "running")
			state.SkipWithError(("not running: " + app.record().state).c_str());
		after = residentKb();
		state.PauseTiming();
		zt::message off;
		off.insert(SETTINGS_ENABLED, false);
		app.holder().cmdSet(off);
		runJobs(app);
		state.ResumeTiming();
	}
	state.counters["objects"] = kDevices + kServices + 3 * kEachOther;
	state.counters["rss_growth_MiB"] = double(after - before) / 1024.0;
	app.finish();
}
BENCHMARK(BM_EnableStore)->Unit(benchmark::kMillisecond)->Iterations(3);

// The sqlite3 tool reading every row of the same table to /dev/null.
void BM_Sqlite3ToolReadsObjs(benchmark::State& state)
{
	makeStore();
	std::string command = "sqlite3 '" + dbPath() + "' 'SELECT id, hex(obj) FROM objs;' > /dev/null";
	for (auto _ : state)
		if (std::system(command.c_str()) != 0)
			state.SkipWithError("sqlite3 failed");
	struct rusage usage {};
	getrusage(RUSAGE_CHILDREN, &usage);
	state.counters["max_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_Sqlite3ToolReadsObjs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
