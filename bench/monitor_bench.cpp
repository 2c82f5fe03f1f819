// The monitoring engine's main-thread cost: 10,000 ping services of a
// running server (real maps, outage history and chart data sources) taking
// one probe result each per round, alternately all failures and all
// successes, with the requests answered by the bench instead of the bus.
// Reports results per second and main-thread CPU per result.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <time.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "platform/courier/keys.h"
#include "server/app/app.h"
#include "server/core/server.h"
#include "server/history/history_tables.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/monitor_hooks.h"
#include "server/monitor/service_work.h"
#include "server/outage/outages.h"
#include "server/settings/settings_store.h"

namespace {

constexpr uint32_t kServiceCount = 10000;
constexpr uint32_t kDevicesMap = 15, kServicesMap = 17, kProbesMap = 13;

// A looper without a broker: it keeps the id of the last reply that named one.
class QuietLooper : public ServerLooper {
public:
	void send(const zt::message& m) override
	{
		if (m.has(zt::OBJ_ID))
			lastId = m.get<uint32_t>(zt::OBJ_ID);
	}
	uint32_t lastId = BADID;
};

// Requests are kept for the bench to answer; outage changes go to the
// running server's history.
class BenchHooks : public MonitorHooks {
public:
	ref<RefObject> sendRequest(zt::message, ReplyCallback callback, uint32_t) override
	{
		ref<RefObject> token(new RefObject);
		open.push_back({token, std::move(callback)});
		return token;
	}
	void serviceDown(uint32_t serviceId, uint32_t deviceId, uint32_t mapId, uint32_t now) override
	{
		outages().serviceDown(serviceId, deviceId, mapId, now);
	}
	void serviceUp(uint32_t serviceId, uint32_t now) override { outages().serviceUp(serviceId, now); }
	StatusNotifier* notifier() override { return nullptr; }
	FunctionProbeEvaluator* functions() override { return nullptr; }

	// Answers every request whose runner still waits; returns how many.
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

private:
	static Outages& outages() { return Server::current()->history()->outages().outages(); }
};

char benchRoot[] = "/tmp/wardex-monitor-bench.XXXXXX";

void makeRoot()
{
	static bool made = [] {
		mkdtemp(benchRoot);
		setenv("ZT_ROOT", benchRoot, 1);
		std::system((std::string("mkdir -p '") + benchRoot + "/flash/user/data'").c_str());
		std::atexit([] { std::system((std::string("rm -rf '") + benchRoot + "'").c_str()); });
		return true;
	}();
	(void)made;
}

// A client's add through the server's looper; the new object's id.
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

void BM_ServiceResults(benchmark::State& state)
{
	makeRoot();
	BenchHooks hooks;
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
	for (uint32_t i = 0; i < kServiceCount; i++) {
		Device d;
		d.name = "device " + std::to_string(i);
		d.addresses = {htonl(0x7f000001 + i % 65000)};
		uint32_t deviceId = addObject(looper, kDevicesMap, d);
		Service s;
		s.name = "service " + std::to_string(i);
		s.deviceID = deviceId;
		s.probeID = probeId;
		s.probeDownCount = 1;
		addObject(looper, kServicesMap, s);
	}
	zt::message success, failure;
	success.insert(probebus::kPingRttUs, uint32_t(800));
	success.insert(probebus::kPingFailure, "");
	failure.insert(probebus::kPingFailure, "timeout");

	AMsgMap* services = Server::current()->findMap(kServicesMap);
	size_t results = 0;
	double cpu = 0;
	bool fail = true;
	for (auto _ : state) {
		double before = threadCpuSeconds();
		results += hooks.answerAll(fail ? failure : success);
		fail = !fail;
		cpu += threadCpuSeconds() - before;
		state.PauseTiming();
		// The next round's probes, as their timers would start them.
		for (BaseObject* o = services->next(nullptr); o; o = services->next(o))
			static_cast<ServiceWork*>(o)->startProbe();
		app.step(false);
		state.ResumeTiming();
	}
	state.counters["results/s"] = benchmark::Counter(double(results), benchmark::Counter::kIsRate);
	state.counters["cpu_us/result"] = results ? cpu * 1e6 / double(results) : 0;
	state.SetItemsProcessed(int64_t(results));
	app.finish();
	setMonitorHooks(nullptr);
}
BENCHMARK(BM_ServiceResults)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
