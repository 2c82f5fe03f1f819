// Status propagation into the network maps: 1,000 devices with one ping
// service each, every device drawn on each of 10 maps (1,000 elements per
// map) of a running server's real maps. Each round answers all 1,000 probes,
// alternately all failures and all successes, so every device changes status
// and moves the counters of the 10 maps. Reports rounds and service changes
// per second and main-thread CPU per service change.
// A device added after an element that draws it (its id freed by an earlier
// device, then named by a new element of map 0) with 1,000 and 20,000
// elements beside it: a client's add of the device, which binds the waiting
// element, should cost the same however many elements the maps hold.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "bench/bench_server.h"
#include "platform/courier/keys.h"
#include "server/app/app.h"
#include "server/core/server.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/monitor_hooks.h"
#include "server/monitor/service_work.h"
#include "server/settings/settings_store.h"

namespace {

constexpr uint32_t kDeviceCount = 1000, kMapCount = 10;
constexpr uint32_t kNetMapsMap = 10, kElementsMap = 74;

char benchRoot[] = "/tmp/wardex-netmap-bench.XXXXXX";

// Every device on every map, each element at a spot of its own.
void drawDevices(QuietLooper& looper, const std::vector<uint32_t>& devices)
{
	for (uint32_t m = 0; m < kMapCount; m++) {
		NetworkMap map;
		map.name = "map " + std::to_string(m);
		uint32_t mapId = addObject(looper, kNetMapsMap, map);
		for (uint32_t i = 0; i < devices.size(); i++) {
			NetworkMapElement e;
			e.mapID = mapId;
			e.itemID = devices[i];
			e.itemX = 100 + 150 * (i % 40);
			e.itemY = 100 + 100 * (i / 40);
			addObject(looper, kElementsMap, e);
		}
	}
}

void BM_StatusToMaps(benchmark::State& state)
{
	makeBenchRoot(benchRoot);
	HeldRequests hooks;
	QuietLooper looper;
	App app(looper);
	startEnabled(app, &hooks);

	drawDevices(looper, addPingedDevices(looper, kDeviceCount));
	PingRounds rounds(hooks, app);
	size_t changes = 0;
	for (auto _ : state) {
		changes += rounds.answer();
		state.PauseTiming();
		rounds.startNext();
		state.ResumeTiming();
	}
	auto* first = static_cast<NetworkMap*>(app.server()->findMap(kNetMapsMap)->findByName("map 0"));
	state.counters["devices on map 0"] = first ? double(first->devicesCount) : 0;
	state.counters["up on map 0"] = first ? double(first->devicesUp) : 0;
	state.counters["changes/s"] = benchmark::Counter(double(changes), benchmark::Counter::kIsRate);
	state.counters["cpu_us/change"] = changes ? rounds.cpuSeconds * 1e6 / double(changes) : 0;
	state.SetItemsProcessed(int64_t(changes));
	app.finish();
}
BENCHMARK(BM_StatusToMaps)->Unit(benchmark::kMillisecond)->Iterations(20);

void removeObject(QuietLooper& looper, uint32_t map, uint32_t id)
{
	zt::message m;
	m.insert(zt::OBJ_ID, id);
	m.insert(zt::SYS_COMMAND, zt::CMD_REMOVEOBJ);
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{map});
	m.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{0x10001});
	m.insert(zt::SYS_PERMISSIONS, uint32_t(0xffffffff));
	looper.dispatch(m);
}

void BM_DeviceAddedAfterItsElement(benchmark::State& state)
{
	constexpr uint32_t kDevicesMap = 15;
	makeBenchRoot(benchRoot);
	HeldRequests hooks;
	QuietLooper looper;
	App app(looper);
	startEnabled(app, &hooks);
	drawDevices(looper, addPingedDevices(looper, uint32_t(state.range(0))));
	AMsgMap* maps = app.server()->findMap(kNetMapsMap);
	auto* first = static_cast<NetworkMap*>(maps->findByName("map 0"));
	const uint32_t countedBefore = first ? first->devicesCount : 0;
	uint32_t added = 0;
	for (auto _ : state) {
		state.PauseTiming();
		Device passing;
		passing.name = "passing " + std::to_string(added);
		const uint32_t id = addObject(looper, kDevicesMap, passing);
		removeObject(looper, kDevicesMap, id);
		NetworkMapElement early;
		early.mapID = first ? first->id : BADID;
		early.itemID = id;
		early.itemX = 100 + 150 * (added % 40);
		early.itemY = 20000 + 100 * (added / 40);
		addObject(looper, kElementsMap, early);
		Device comes;
		comes.id = id;
		comes.name = passing.name;
		state.ResumeTiming();
		addObject(looper, kDevicesMap, comes);
		++added;
	}
	state.counters["elements"] = double(app.server()->findMap(kElementsMap)->size());
	// Each device added is counted by its waiting element.
	state.counters["counted on map 0"] = first ? double(first->devicesCount - countedBefore) : 0;
	state.SetItemsProcessed(int64_t(added));
	app.finish();
}
BENCHMARK(BM_DeviceAddedAfterItsElement)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
