// Cost of the object maps' bulk paths: a client reading a whole map page by
// page with get-all (each reply flattened as it goes on the wire and parsed
// as the client reads it; once in process, once over the bus through the
// broker to a map served by another process), the flush of a round of queued
// change notifications to a writer and a reader subscriber (flattened and
// written to a socket that a reader drains), and loading a map whose stored
// objects pass the unique-name rule.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_processes.h"
#include "bench/child_process.h"
#include "bench/drained_socket.h"
#include "bench/run_size.h"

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

constexpr uint32_t kMapServer = 301;  // the bus number of the process serving the map

// A looper without a broker: what the map sends is written to a drained socket.
class WritingLooper : public zt::Looper {
public:
	void send(const message& m) override { socket.write(m); }
	bench::DrainedSocket socket;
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

uint32_t getAllObjects() { return bench::smokeRun() ? 500 : 50000; }

message getAllRequest(uint32_t bits, uint32_t start)
{
	message request;
	request.insert(zt::SYS_COMMAND, zt::CMD_GETALL);
	request.insert(zt::SYS_PERMISSIONS, bits);
	if (start != BADID)
		request.insert(zt::OBJ_CONTINUE, start);
	return request;
}

// What a client does with a parsed reply page: go through its objects.
// Returns where the next page starts (BADID after the last) and counts the objects.
uint32_t readPage(const message& page, size_t& objects)
{
	for (const message& item : page.get<std::vector<message>>(zt::OBJ_ITEMS))
		objects += item.get<uint32_t>(zt::OBJ_ID, BADID) != BADID;
	return page.get<uint32_t>(zt::OBJ_CONTINUE, BADID);
}

void reportWalk(benchmark::State& state, uint32_t objects, size_t read, size_t pages)
{
	if (read != size_t(state.iterations()) * objects)
		state.SkipWithError("the walk missed objects");
	state.SetItemsProcessed(int64_t(state.iterations()) * objects);
	state.counters["pages"] = double(pages) / double(state.iterations());
}

// Walks every page of a 50,000-object map as a client does, following
// OBJ_CONTINUE: each reply flattened as the server sends it and parsed as
// the client reads it. bits: the requester's permission bits (64: passwords blanked).
template <class T>
void BM_GetAllWalk(benchmark::State& state)
{
	Common common;
	const uint32_t objects = getAllObjects();
	ref<BenchMap<T>> map = filledMap<T>(15, objects);
	uint32_t bits = uint32_t(state.range(0));
	size_t pages = 0, read = 0, bytes = 0;
	for (auto _ : state) {
		uint32_t start = BADID;
		do {
			std::string flat = map->cmdGetAll(getAllRequest(bits, start), start, 0).flatten();
			bytes += flat.size();
			message page;
			start = page.parse(flat) == zt::ParseError::None ? readPage(page, read) : BADID;
			pages++;
		} while (start != BADID);
	}
	reportWalk(state, objects, read, pages);
	state.counters["bytes_per_object"] = double(bytes) / double(read ? read : 1);
	state.SetLabel("ours");  // in process: the walk over the bus is measured against it
}
BENCHMARK_TEMPLATE(BM_GetAllWalk, Tool)->Arg(zt::PERM_READ | zt::PERM_WRITE)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GetAllWalk, Device)
	->Arg(zt::PERM_READ | zt::PERM_WRITE)
	->Arg(zt::PERM_READ)
	->Unit(benchmark::kMillisecond);

// The same walk of the devices over the bus: the map is served by another
// process behind courierd, and the client is a bus client reading each page
// as it arrives (the broker adds the requester's permission bits: all of them).
bench::BenchProcesses busSuite;

bool startMapServer()
{
	if (!busSuite.makeRoot("/tmp/wardex-maps-bench-XXXXXX") || !busSuite.startBroker())
		return false;
	pid_t server = bench::forkChild();
	if (server == 0) {
		Common common;
		ref<BenchMap<Device>> map = filledMap<Device>(15, getAllObjects());
		zt::Looper looper;
		if (!looper.connect({kMapServer}, nullptr))
			_exit(1);
		looper.addHandler(15, map.get());
		while (looper.step(true)) {
		}
		_exit(0);
	}
	busSuite.adopt(server);
	message ping = getAllRequest(0, BADID);
	ping.insert_vector(zt::SYS_TO, zt::Path{kMapServer, 15});
	return busSuite.connectClient() && busSuite.waitAnswered(ping);
}

void BM_GetAllWalkOverBus(benchmark::State& state)
{
	const uint32_t objects = getAllObjects();
	size_t pages = 0, read = 0;
	for (auto _ : state) {
		uint32_t start = BADID;
		do {
			message request = getAllRequest(0, start);
			request.insert_vector(zt::SYS_TO, zt::Path{kMapServer, 15});
			message reply = busSuite.client()->exchange(request, 10000);
			if (zt::isError(reply)) {
				state.SkipWithError("no get-all reply over the bus");
				return;
			}
			// The looper has parsed the reply.
			start = readPage(reply, read);
			pages++;
		} while (start != BADID);
	}
	reportWalk(state, objects, read, pages);
	state.SetLabel("vs BM_GetAllWalk<Device>/" + std::to_string(zt::PERM_READ | zt::PERM_WRITE));
}
BENCHMARK(BM_GetAllWalkOverBus)->Unit(benchmark::kMillisecond)->UseRealTime();

// One flush of 10,000 pending changes to two subscribers, one that may read
// passwords and one that may not: every notification flattened, framed and
// written to the socket a reader drains.
void BM_FlushNotifications(benchmark::State& state)
{
	Common common;
	const uint32_t changes = 10000;
	WritingLooper looper;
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
	state.counters["messages"] = double(looper.socket.messages()) / double(state.iterations());
	state.counters["bytes"] = double(looper.socket.bytes()) / double(state.iterations());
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

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	if (!startMapServer()) {
		std::fprintf(stderr, "maps_bench: could not start courierd and the map server\n");
		busSuite.stopAll();
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	busSuite.stopAll();
	return 0;
}
