// Cost of the object maps' bulk paths: a client reading a whole map page by
// page with get-all, the flush of a round of queued change notifications to a
// writer and a reader subscriber, and loading a map whose stored objects pass
// the unique-name rule.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "common/maps/address_list_maps.h"
#include "common/maps/chart_maps.h"
#include "common/maps/config_maps.h"
#include "common/maps/device_maps.h"
#include "common/maps/network_maps.h"
#include "common/maps/rule_maps.h"
#include "common/msgmap/map_services.h"
#include "common/msgmap/typed_map.h"
#include "platform/courier/keys.h"
#include "platform/courier/looper.h"
#include "platform/courier/lstream.h"

namespace {

using zt::message;

// A looper without a broker: it counts what the map sends.
class CountingLooper : public zt::Looper {
public:
	void send(const message& m) override
	{
		messages++;
		bytes += m.flatSize();
	}
	size_t messages = 0;
	size_t bytes = 0;
};

template <class T>
class BenchMap : public TypedMsgMap<T> {
public:
	explicit BenchMap(uint32_t number) : TypedMsgMap<T>({}, std::make_unique<zt::Allocator>(10000, 0xfffffffe))
	{
		this->id = number;
	}
};

// Objects with names, addresses and texts of typical lengths.
void fill(Tool& tool, uint32_t i)
{
	tool.name = "tool " + std::to_string(i);
	tool.command = "ping -c 3 [Device.FirstAddress] # " + std::to_string(i);
}

void fill(Device& device, uint32_t i)
{
	device.name = "core-switch-" + std::to_string(i);
	device.addresses = {0x0a000000u + i};
	device.dnsNames = {"switch" + std::to_string(i) + ".example.net"};
	device.pwd = "secret";
	device.customField1 = "Server room, second rack from the door";
}

template <class T>
ref<BenchMap<T>> filledMap(uint32_t number, uint32_t objects)
{
	ref<BenchMap<T>> map(new BenchMap<T>(number));
	for (uint32_t i = 0; i < objects; i++) {
		ref<T> object(new T);
		fill(*object, i);
		map->add(object.get());
	}
	return map;
}

// Walks every page of a 50,000-object map as a client does, following
// OBJ_CONTINUE. bits: the requester's permission bits (64: passwords blanked).
template <class T>
void BM_GetAllWalk(benchmark::State& state)
{
	Common common;
	const uint32_t objects = 50000;
	ref<BenchMap<T>> map = filledMap<T>(15, objects);
	uint32_t bits = uint32_t(state.range(0));
	size_t pages = 0;
	for (auto _ : state) {
		uint32_t start = BADID;
		do {
			message request;
			request.insert(zt::SYS_COMMAND, zt::CMD_GETALL);
			request.insert(zt::SYS_PERMISSIONS, bits);
			message reply = map->cmdGetAll(request, start, 0);
			start = reply.get<uint32_t>(zt::OBJ_CONTINUE, BADID);
			pages++;
			benchmark::DoNotOptimize(reply);
		} while (start != BADID);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * objects);
	state.counters["pages"] = double(pages) / double(state.iterations());
}
BENCHMARK_TEMPLATE(BM_GetAllWalk, Tool)->Arg(zt::PERM_READ | zt::PERM_WRITE)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GetAllWalk, Device)
	->Arg(zt::PERM_READ | zt::PERM_WRITE)
	->Arg(zt::PERM_READ)
	->Unit(benchmark::kMillisecond);

// One flush of 10,000 pending changes to two subscribers, one that may read
// passwords and one that may not.
void BM_FlushNotifications(benchmark::State& state)
{
	Common common;
	const uint32_t changes = 10000;
	CountingLooper looper;
	ref<BenchMap<Device>> map = filledMap<Device>(15, changes);
	looper.addHandler(15, map.get());
	for (auto [path, bits] : {std::pair<uint32_t, uint32_t>{0x10001, 0xffffffff}, {0x10002, zt::PERM_READ}}) {
		message subscribe;
		subscribe.insert(zt::SYS_COMMAND, zt::CMD_SUBSCRIBE);
		subscribe.insert(zt::SYS_PERMISSIONS, bits);
		subscribe.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{path});
		subscribe.insert_vector(zt::SYS_TO, std::vector<uint32_t>{15});
		looper.dispatch(subscribe);
	}

	std::vector<std::pair<uint32_t, message>> items;
	for (BaseObject* o = map->next(nullptr); o; o = map->next(o))
		items.emplace_back(o->id, map->objectMessage(o, map->notifyMask));

	for (auto _ : state) {
		state.PauseTiming();
		for (const auto& [id, item] : items)
			map->notifier().queue(id, item);
		state.ResumeTiming();
		map->notifier().flush();
	}
	if (map->notifier().pendingCount() != 0)
		state.SkipWithError("the flush left changes pending");
	state.SetItemsProcessed(int64_t(state.iterations()) * changes);
	state.counters["messages"] = double(looper.messages) / double(state.iterations());
	state.counters["bytes"] = double(looper.bytes) / double(state.iterations());
	looper.removeHandler(15);
}
BENCHMARK(BM_FlushNotifications)->Unit(benchmark::kMillisecond);

// Loading stored Charts at start: every object goes through the add rule,
// which refuses a name another chart has. One namesake pair shows the rule
// is still applied (the first of the two is refused).
void BM_LoadCharts(benchmark::State& state)
{
	Common common;
	const uint32_t charts = uint32_t(state.range(0));
	size_t kept = 0;
	zt::LogCapture quiet;  // the refusal's load line
	for (auto _ : state) {
		state.PauseTiming();
		zt::Allocator ids(kFirstSharedId, kLastSharedId);
		MapServices services{.sharedIds = &ids};
		ref<Charts> map(new Charts);
		map->setServices(services);
		for (uint32_t i = 0; i < charts; i++) {
			ref<Chart> chart(new Chart);
			chart->id = kFirstSharedId + i;
			chart->name = i + 1 == charts ? std::string("chart 0") : "chart " + std::to_string(i);
			map->loadObj(chart.get());
		}
		state.ResumeTiming();
		map->loadAll();
		state.PauseTiming();
		kept = map->size();
		map->clear();
		map = nullptr;
		state.ResumeTiming();
	}
	if (kept != charts - 1)
		state.SkipWithError("the namesake was not refused");
	state.SetItemsProcessed(int64_t(state.iterations()) * charts);
}
BENCHMARK(BM_LoadCharts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
