// Status propagation into the network maps: 1,000 devices with one ping
// service each, every device drawn on each of 10 maps (1,000 elements per
// map) of a running server's real maps. Each round answers all 1,000 probes,
// alternately all failures and all successes, so every device changes status
// and moves the counters of the 10 maps. Reports rounds and service changes
// per second and main-thread CPU per service change.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <time.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "platform/courier/keys.h"
#include "server/app/app.h"
#include "server/core/server.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/monitor_hooks.h"
#include "server/monitor/service_work.h"
#include "server/settings/settings_store.h"

namespace {

constexpr uint32_t kDeviceCount = 1000, kMapCount = 10;
constexpr uint32_t kNetMapsMap = 10, kProbesMap = 13, kDevicesMap = 15, kServicesMap = 17, kElementsMap = 74;

class QuietLooper : public ServerLooper {
public:
	void send(const zt::message& m) override
	{
		if (m.has(zt::OBJ_ID))
			lastId = m.get<uint32_t>(zt::OBJ_ID);
	}
	uint32_t lastId = BADID;
};

// Probe requests wait for the bench to answer them; outages are not kept.
class HeldRequests : public MonitorHooks {
public:
	ref<RefObject> sendRequest(zt::message, ReplyCallback callback, uint32_t) override
	{
		ref<RefObject> token(new RefObject);
		open.push_back({token, std::move(callback)});
		return token;
	}
	void serviceDown(uint32_t, uint32_t, uint32_t, uint32_t) override {}
	void serviceUp(uint32_t, uint32_t) override {}
	StatusNotifier* notifier() override { return nullptr; }
	FunctionProbeEvaluator* functions() override { return nullptr; }

	size_t answerAll(const zt::message& reply)
	{
		std::vector<Open> now;
		now.swap(open);
		size_t answered = 0;
		for (Open& o : now)
			if (o.token->refCount() > 1) {
				o.callback(reply);
				answered++;
			}
		return answered;
	}

	struct Open {
		ref<RefObject> token;
		ReplyCallback callback;
	};
	std::vector<Open> open;
};

char benchRoot[] = "/tmp/wardex-netmap-bench.XXXXXX";

void makeRoot()
{
	mkdtemp(benchRoot);
	setenv("ZT_ROOT", benchRoot, 1);
	std::system((std::string("mkdir -p '") + benchRoot + "/flash/user/data'").c_str());
	std::atexit([] { std::system((std::string("rm -rf '") + benchRoot + "'").c_str()); });
}

uint32_t addObject(QuietLooper& looper, uint32_t map, BaseObject& object)
{
	zt::message m;
	object.save(m, MASK_CLIENT);
	m.insert(zt::SYS_COMMAND, zt::CMD_ADDOBJ);
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{map});
	m.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{0x10001});
	m.insert(zt::SYS_PERMISSIONS, uint32_t(0xffffffff));
	m.insert(zt::SYS_WANTS_REPLY, true);
	m.insert(zt::SYS_REQID, uint32_t(1));
	looper.lastId = BADID;
	looper.dispatch(m);
	return looper.lastId;
}

double threadCpuSeconds()
{
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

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
	makeRoot();
	HeldRequests hooks;
	setMonitorHooks(&hooks);
	QuietLooper looper;
	App app(looper);
	app.start();
	zt::message on;
	on.insert(SETTINGS_ENABLED, true);
	on.insert(SETTINGS_DATA_DIR, std::string("data"));
	app.holder().cmdSet(on);
	while (app.pendingJobs())
		app.step(false);
	app.step(false);

	Probe echo;
	echo.name = "bench echo";
	echo.typeID = 1;
	echo.icmpRetryCount = 1;
	uint32_t probeId = addObject(looper, kProbesMap, echo);
	std::vector<uint32_t> devices;
	for (uint32_t i = 0; i < kDeviceCount; i++) {
		Device d;
		d.name = "device " + std::to_string(i);
		d.addresses = {htonl(0x7f000001 + i)};
		devices.push_back(addObject(looper, kDevicesMap, d));
		Service s;
		s.name = "service " + std::to_string(i);
		s.deviceID = devices.back();
		s.probeID = probeId;
		s.probeDownCount = 1;
		addObject(looper, kServicesMap, s);
	}
	drawDevices(looper, devices);

	zt::message success, failure;
	success.insert(probebus::kPingRttUs, uint32_t(800));
	success.insert(probebus::kPingFailure, "");
	failure.insert(probebus::kPingFailure, "timeout");
	AMsgMap* services = Server::current()->findMap(kServicesMap);
	size_t changes = 0;
	double cpu = 0;
	bool fail = true;
	for (auto _ : state) {
		double before = threadCpuSeconds();
		changes += hooks.answerAll(fail ? failure : success);
		fail = !fail;
		cpu += threadCpuSeconds() - before;
		state.PauseTiming();
		for (BaseObject* o = services->next(nullptr); o; o = services->next(o))
			static_cast<ServiceWork*>(o)->startProbe();
		app.step(false);
		state.ResumeTiming();
	}
	auto* first = static_cast<NetworkMap*>(Server::current()->findMap(kNetMapsMap)->findByName("map 0"));
	state.counters["devices on map 0"] = first ? double(first->devicesCount) : 0;
	state.counters["up on map 0"] = first ? double(first->devicesUp) : 0;
	state.counters["changes/s"] = benchmark::Counter(double(changes), benchmark::Counter::kIsRate);
	state.counters["cpu_us/change"] = changes ? cpu * 1e6 / double(changes) : 0;
	state.SetItemsProcessed(int64_t(changes));
	app.finish();
	setMonitorHooks(nullptr);
}
BENCHMARK(BM_StatusToMaps)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
