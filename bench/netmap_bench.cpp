// Status propagation into the network maps: 1,000 devices with one ping
// service each, every device drawn on each of 10 maps (1,000 elements per
// map) of a running server's real maps. Each round answers all 1,000 probes,
// alternately all failures and all successes, so every device changes status
// and moves the counters of the 10 maps. Reports rounds and service changes
// per second and main-thread CPU per service change.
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

}  // namespace

BENCHMARK_MAIN();
