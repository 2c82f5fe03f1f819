// The heap an enabled server holds per stored object: stores of one type are
// enabled one after another and the bytes live after each enable, less those
// of a store without that type, are divided by the number of objects. Every
// operator new is counted by the size the allocator really hands out. Rows are
// what the server itself writes for such an object (every stored field), so
// their sizes are those of a real store.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "base/object/interface.h"
#include "base/schema/common.h"
#include "bench/heap_counter.h"
#include "platform/courier/keys.h"
#include "server/app/app.h"
#include "server/db/db.h"
#include "server/settings/settings_store.h"

namespace {

// Objects of the measured type; OBJECT_BYTES_COUNT sets another number, to
// see that the bytes per object stay the same as the store grows.
uint32_t measuredCount()
{
	const char* given = std::getenv("OBJECT_BYTES_COUNT");
	return given && std::atoi(given) > 0 ? uint32_t(std::atoi(given)) : 20000;
}
// Type numbers, and the Service's deviceID field.
enum : uint32_t { kDeviceType = 15, kServiceType = 17, kChartType = 42, kServiceDeviceKey = 0x102ee1 };
constexpr uint32_t kDevicesUnderServices = 1000;
constexpr uint32_t kFirstId = 100000;

// The server sends nothing anywhere: no broker runs.
struct MuteLooper : ServerLooper {
	void send(const zt::message&) override {}
};

// The platform root of the run: made at first use, removed when the program ends.
const std::string& rootDir()
{
	static const struct Root {
		std::string path;
		Root()
		{
			char made[] = "/tmp/wardex-object-bytes.XXXXXX";
			path = mkdtemp(made);
			setenv("ZT_ROOT", path.c_str(), 1);
		}
		~Root() { std::filesystem::remove_all(path); }
	} root;
	return root.path;
}

struct Rows {
	uint32_t type;
	uint32_t count;
};

// A row as the server writes it: a new object of the type with id, name and
// (for a service) its device, every stored field saved.
std::string realRow(uint32_t type, uint32_t id, uint32_t device)
{
	ref<BaseObject> object(ObjectBase::current()->byNumber(type)->create());
	object->id = id;
	object->name = "object " + std::to_string(type) + "." + std::to_string(id);
	zt::message m;
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{type});
	object->save(m, MASK_STORE);
	if (type == kServiceType)
		m.insert(kServiceDeviceKey, device);
	return m.flatten();
}

// Writes the store; the mean row size of the last kind of rows.
double makeStore(const std::string& dir, const std::vector<Rows>& content)
{
	std::string path = rootDir() + "/flash/user/" + dir;
	std::system(("mkdir -p '" + path + "'").c_str());
	Common schema;
	// The server configures SQLite once per process, before any connection.
	DB::configureLibrary();
	sqlite3* db = nullptr;
	sqlite3_open((path + "/wardex.db").c_str(), &db);
	sqlite3_exec(db, "CREATE TABLE objs (id integer primary key, obj blob); PRAGMA user_version=2; BEGIN;", nullptr,
		nullptr, nullptr);
	sqlite3_stmt* insert = nullptr;
	sqlite3_prepare_v2(db, "INSERT INTO objs VALUES(?1, ?2);", -1, &insert, nullptr);
	uint32_t id = kFirstId;
	size_t lastBytes = 0;
	for (const Rows& rows : content) {
		lastBytes = 0;
		for (uint32_t i = 0; i < rows.count; i++) {
			std::string blob = realRow(rows.type, id, kFirstId + i % kDevicesUnderServices);
			lastBytes += blob.size();
			sqlite3_bind_int64(insert, 1, id++);
			sqlite3_bind_blob(insert, 2, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
			sqlite3_step(insert);
			sqlite3_reset(insert);
		}
	}
	sqlite3_finalize(insert);
	sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
	sqlite3_close(db);
	return content.empty() ? 0 : double(lastBytes) / content.back().count;
}

void runJobs(App& app)
{
	while (app.pendingJobs())
		app.step(false);
	app.step(false);
}

// The bytes live while the server runs on the store in dir.
long long bytesEnabledOn(App& app, const std::string& dir)
{
	zt::message on;
	on.insert(SETTINGS_ENABLED, true);
	on.insert(SETTINGS_DATA_DIR, dir);
	app.holder().cmdSet(on);
	runJobs(app);
	long long held = heapLiveBytes();
	if (app.record().state != "running")
		held = -1;
	zt::message off;
	off.insert(SETTINGS_ENABLED, false);
	app.holder().cmdSet(off);
	runJobs(app);
	return held;
}

void measure(benchmark::State& state, const std::vector<Rows>& base, Rows measured)
{
	std::string name = "bytes" + std::to_string(measured.type);
	std::vector<Rows> with = base;
	with.push_back(measured);
	makeStore(name + "-base", base);
	double rowBytes = makeStore(name, with);
	MuteLooper looper;
	App app(looper);
	app.start();
	long long without = 0;
	long long held = 0;
	for (auto _ : state) {
		without = bytesEnabledOn(app, name + "-base");
		held = bytesEnabledOn(app, name);
	}
	if (without < 0 || held < 0)
		state.SkipWithError("the server did not start");
	state.counters["bytes_per_object"] = double(held - without) / measured.count;
	state.counters["row_bytes"] = rowBytes;
	app.finish();
}

void BM_DeviceBytes(benchmark::State& state) { measure(state, {}, {kDeviceType, measuredCount()}); }
void BM_ServiceBytes(benchmark::State& state)
{
	measure(state, {{kDeviceType, kDevicesUnderServices}}, {kServiceType, measuredCount()});
}
void BM_ChartBytes(benchmark::State& state) { measure(state, {}, {kChartType, measuredCount()}); }

BENCHMARK(BM_DeviceBytes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ServiceBytes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChartBytes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
