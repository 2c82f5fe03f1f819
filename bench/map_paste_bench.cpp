// Copy and paste of a whole network map of 1,000 elements on a running
// server's real maps: 600 devices drawn as items and 400 link elements
// (each with its Link) joining neighbouring items. One round copies the map
// (a batch removing it, ended with the copy flag, its chunks fetched) and
// pastes what the copy handed out as a new map. Reports each half's time
// and the commands the copy carried.
#include <benchmark/benchmark.h>

#include <chrono>
#include <list>
#include <string>
#include <vector>

#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "bench/bench_server.h"
#include "bench/run_size.h"
#include "common/maps/handlers.h"
#include "platform/courier/keys.h"
#include "server/app/app.h"
#include "server/core/server.h"

namespace {

constexpr uint32_t kItemCount = 600, kLineCount = 400;
constexpr uint32_t kRootMap = 1, kNetMapsMap = 10, kDevicesMap = 15, kLinksMap = 31, kElementsMap = 74;
constexpr uint32_t kLinkElement = 1;

char benchRoot[] = "/tmp/wardex-paste-bench.XXXXXX";

uint32_t drawMap(QuietLooper& looper)
{
	NetworkMap map;
	map.name = "site";
	uint32_t mapId = addObject(looper, kNetMapsMap, map);
	std::vector<uint32_t> items;
	for (uint32_t i = 0; i < kItemCount; i++) {
		Device d;
		d.name = "node " + std::to_string(i);
		NetworkMapElement e;
		e.mapID = mapId;
		e.itemID = addObject(looper, kDevicesMap, d);
		e.itemX = 100 + 150 * (i % 40);
		e.itemY = 100 + 100 * (i / 40);
		items.push_back(addObject(looper, kElementsMap, e));
	}
	for (uint32_t i = 0; i < kLineCount; i++) {
		Link cable;
		NetworkMapElement line;
		line.mapID = mapId;
		line.type = kLinkElement;
		line.linkFrom = items[i];
		line.linkTo = items[i + 1];
		line.linkID = addObject(looper, kLinksMap, cable);
		addObject(looper, kElementsMap, line);
	}
	return mapId;
}

// A root command of one client, answered in the thread.
class RootClient {
public:
	explicit RootClient(Handlers& root) : root_(root) {}
	zt::message call(uint32_t command, zt::message body = {})
	{
		body.insert(zt::SYS_COMMAND, command);
		body.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kRootMap});
		body.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{0x10001});
		body.insert(zt::SYS_PERMISSIONS, uint32_t(0xffffffff));
		body.insert(zt::SYS_USER, std::string("admin"));
		return root_.handleCmd(body);
	}
	// One batch of commands ended with flag; the items of every chunk.
	std::vector<zt::message> batch(std::vector<zt::message> commands, uint32_t flag)
	{
		uint32_t batchId = call(HANDLERS_CMD_BEGIN_BATCH).get<uint32_t>(BATCH_ID_KEY);
		zt::message action;
		action.insert(BATCH_ID_KEY, batchId);
		action.insert_vector(zt::OBJ_ITEMS, std::move(commands));
		call(HANDLERS_CMD_ACTION, action);
		zt::message end;
		end.insert(BATCH_ID_KEY, batchId);
		end.insert(BATCH_TEXT_KEY, std::string("bench"));
		end.insert(flag, true);
		std::vector<zt::message> items;
		for (;;) {
			zt::message chunk = call(HANDLERS_CMD_END_BATCH, end);
			for (zt::message& item : chunk.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
				items.push_back(std::move(item));
			if (flag != BATCH_COPY_KEY || zt::isError(chunk) || chunk.get<bool>(BATCH_TRANSFER_DONE_KEY))
				return items;
		}
	}

private:
	Handlers& root_;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CopyAndPasteMap(benchmark::State& state)
{
	makeBenchRoot(benchRoot);
	QuietLooper looper;
	App app(looper);
	startEnabled(app);
	const uint32_t mapId = drawMap(looper);
	auto* root = dynamic_cast<Handlers*>(app.server()->findMap(kRootMap));
	if (!root) {
		state.SkipWithError("no root map");
		return;
	}
	RootClient client(*root);
	zt::message remove;
	remove.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, kNetMapsMap});
	remove.insert(zt::SYS_COMMAND, zt::CMD_REMOVEOBJ);
	remove.insert(zt::OBJ_ID, mapId);

	double copySeconds = 0, pasteSeconds = 0;
	size_t copied = 0;
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		std::vector<zt::message> commands = client.batch({remove}, BATCH_COPY_KEY);
		copySeconds += secondsSince(start);
		copied = commands.size();
		start = std::chrono::steady_clock::now();
		client.batch(std::move(commands), BATCH_PASTE_KEY);
		pasteSeconds += secondsSince(start);
	}
	const double rounds = double(state.iterations());
	state.counters["copy_ms"] = copySeconds * 1e3 / rounds;
	state.counters["paste_ms"] = pasteSeconds * 1e3 / rounds;
	state.counters["commands copied"] = double(copied);
	state.counters["maps"] = double(app.server()->findMap(kNetMapsMap)->size());
	state.SetItemsProcessed(int64_t(state.iterations()) * (kItemCount + kLineCount));
	app.finish();
}
BENCHMARK(BM_CopyAndPasteMap)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeRun() ? 1 : 5);

}  // namespace

BENCHMARK_MAIN();
