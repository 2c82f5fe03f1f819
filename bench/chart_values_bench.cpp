// Chart values recorded per second end to end: samples handed to the chart
// manager on the main thread, written into the open write transaction,
// committed on the "config" worker and completed back on the main thread,
// against the physical limit of the same rows inserted with the sqlite3 C
// interface directly (one transaction, one prepared statement, the same
// pragmas and table). One iteration is one commit period of `batch` values.
// The CPU figures are the whole process's (the commit runs on the worker
// thread, not on the thread that times the loop).
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "bench/process_usage.h"
#include "platform/courier/runner.h"
#include "server/db/database.h"
#include "server/dbchart/chart_manager.h"

namespace {

constexpr uint32_t kSources = 50;
constexpr uint32_t kStartTime = 1700000000;

// A fresh folder under /tmp, removed with everything in it.
class TempDir {
public:
	TempDir()
	{
		char name[] = "/tmp/chart_values_bench.XXXXXX";
		path_ = mkdtemp(name) ? name : "";
	}
	~TempDir()
	{
		if (!path_.empty())
			std::system(("rm -rf '" + path_ + "'").c_str());
	}
	const std::string& path() const { return path_; }

private:
	std::string path_;
};

// The sample i of a run: which source, when, and a value that is integral
// six times in seven (stored as an integer) and fractional otherwise.
struct Sample {
	uint32_t source, time;
	double value;
};
Sample sample(uint64_t i)
{
	uint32_t source = 1 + static_cast<uint32_t>(i % kSources);
	uint32_t time = kStartTime + static_cast<uint32_t>(i / kSources);
	double value = static_cast<double>(i % 1000) + (i % 7 == 0 ? 0.5 : 0.0);
	return {source, time, value};
}

// Values per second, and the process's CPU per commit period (every thread).
void reportCpu(benchmark::State& state, double cpuBefore)
{
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
	state.counters["cpu_ms"] = (bench::selfCpuSeconds() - cpuBefore) * 1e3 / double(state.iterations());
}

void BM_ChartManagerToFile(benchmark::State& state)
{
	const uint32_t batch = static_cast<uint32_t>(state.range(0));
	TempDir dir;
	zt::ThinRunner runner;
	ServerDatabase database(&runner);
	if (dir.path().empty() || !database.open(dir.path())) {
		state.SkipWithError("cannot open the database");
		return;
	}
	ref<ChartManager> charts = new ChartManager(database, 0, &runner);
	for (uint32_t s = 1; s <= kSources; ++s) {
		charts->registerSource(s, {});
		charts->add(s, kStartTime - 10, 0);  // the first value's gap row, out of the way
	}
	uint64_t next = 0;
	double cpuBefore = bench::selfCpuSeconds();
	for (auto _ : state) {
		for (uint32_t n = 0; n < batch; ++n) {
			Sample s = sample(next++);
			charts->add(s.source, s.time, s.value);
		}
		uint32_t target = database.completedCommits() + 1;
		database.commitTick();
		while (database.completedCommits() < target)
			runner.step(true);
	}
	reportCpu(state, cpuBefore);
	state.SetLabel("vs BM_PlainSqliteBatchedInsert/" + std::to_string(batch));
	if (database.configThread()->failure() != 0)
		state.SkipWithError("a commit failed");
	charts = nullptr;
	database.close();
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void BM_PlainSqliteBatchedInsert(benchmark::State& state)
{
	const uint32_t batch = static_cast<uint32_t>(state.range(0));
	TempDir dir;
	sqlite3* db = nullptr;
	std::string file = dir.path() + "/plain.db";
	if (dir.path().empty() ||
		sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
		!exec(db, "PRAGMA page_size=4096;") ||
		!exec(db, "CREATE TABLE chart_values_raw (\n  sourceIDandTime integer primary key,\n  value\n);") ||
		!exec(db, "PRAGMA journal_mode=WAL;") || !exec(db, "PRAGMA synchronous=NORMAL;") ||
		!exec(db, "PRAGMA temp_store=MEMORY;")) {
		state.SkipWithError("cannot open the database");
		sqlite3_close(db);
		return;
	}
	sqlite3_stmt* insert = nullptr;
	sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO chart_values_raw VALUES(?1, ?2);", -1, &insert, nullptr);
	uint64_t next = 0;
	bool ok = true;
	double cpuBefore = bench::selfCpuSeconds();
	for (auto _ : state) {
		ok = ok && exec(db, "BEGIN;");
		for (uint32_t n = 0; n < batch; ++n) {
			Sample s = sample(next++);
			sqlite3_bind_int64(insert, 1, static_cast<int64_t>(ChartValueRow::keyOf(s.source, s.time)));
			if (s.value != std::round(s.value))
				sqlite3_bind_double(insert, 2, s.value);
			else
				sqlite3_bind_int64(insert, 2, static_cast<int64_t>(s.value));
			ok = ok && sqlite3_step(insert) == SQLITE_DONE;
			sqlite3_reset(insert);
		}
		ok = ok && exec(db, "COMMIT;");
	}
	reportCpu(state, cpuBefore);
	if (!ok)
		state.SkipWithError("an insert failed");
	sqlite3_finalize(insert);
	sqlite3_close(db);
}

// 10 s of samples from a few hundred sources, and a large server's worth.
BENCHMARK(BM_ChartManagerToFile)
	->Arg(1000)
	->Arg(10000)
	->Unit(benchmark::kMillisecond)
	->UseRealTime()
	->MeasureProcessCPUTime();
BENCHMARK(BM_PlainSqliteBatchedInsert)
	->Arg(1000)
	->Arg(10000)
	->Unit(benchmark::kMillisecond)
	->UseRealTime()
	->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
