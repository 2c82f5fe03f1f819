// Request round trips to a managed router through the server: 100 keep-alives
// in flight to [103, 78, router, 20], which wardex forwards over the router's
// management link (talmord's connection service on this host, TCP to the
// stand-in router, its management port onto its own bus), beside the same
// requests sent directly on the router's own bus in the same run. The
// difference is what forwarding and the link cost. Everything stays on
// loopback (the router listens on 127.0.0.2); rates are per wall-clock
// second, as the peers are other processes.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "bench/bench_processes.h"
#include "bench/live_requests.h"
#include "platform/courier/errors.h"
#include "platform/courier/looper.h"
#include "platform/wire/talmord_wire.h"

namespace {

constexpr uint32_t kInFlight = 100;
constexpr uint32_t kDevicesMap = 15;
constexpr uint32_t kForwarder = 78;
constexpr uint32_t kRouterIp = 20;
constexpr const char* kRouterAddress = "127.0.0.2";

bench::BenchProcesses router;
bench::BenchProcesses host;
zt::Looper* hostClient = nullptr;
zt::Looper* routerClient = nullptr;
uint32_t routerDevice = BADID;

zt::message keepAlive(zt::Path to)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, std::move(to));
	m.insert(zt::SYS_COMMAND, zt::CMD_KEEPALIVE);
	return m;
}

bool startRouter()
{
	if (!router.makeRoot("/tmp/wardex-router-bench-r-XXXXXX") || !router.startBroker())
		return false;
	std::string config = router.root() + "/router.conf";
	std::ofstream(config) << "address " << kRouterAddress << "\nport 8291\nuser admin\npassword bench\n";
	router.spawn({TALMORD_BIN, "--router", config}, router.root() + "/talmord.log");
	routerClient = new zt::Looper;
	std::string error;
	for (int i = 0; i < 500 && !routerClient->isConnected(); i++)
		if (!routerClient->connect({}, &error, std::nullopt, router.brokerSocket()))
			usleep(10000);
	if (!routerClient->isConnected())
		return false;
	for (int i = 0; i < 500; i++) {
		if (!zt::isError(routerClient->exchange(keepAlive({kRouterIp}), 2000)))
			return true;
		usleep(10000);
	}
	return false;
}

bool startServer()
{
	if (!host.makeRoot("/tmp/wardex-router-bench-XXXXXX") || !host.startBroker())
		return false;
	std::system(("bash " WARDEX_SOURCE_DIR "/scripts/install_files.sh '" + host.root() + "' >/dev/null").c_str());
	host.spawn({TALMORD_BIN}, host.root() + "/talmord.log");
	// The link's first attempt goes through talmord's connection service: an
	// attempt made before talmord serves waits out a retry delay of seconds.
	hostClient = host.connectClient();
	if (!hostClient || !host.waitAnswered(keepAlive({talmord::kConnectionService})))
		return false;
	host.spawn({WARDEX_BIN, "--syslog-address", "127.0.0.1"}, host.root() + "/wardex.log");
	zt::message on;
	on.insert(1, true);
	on.insert(2, std::string("data"));
	if (!host.waitAnswered(bench::serverRequest(100, 0xfe000e, on)))
		return false;
	// The maps are there once the server runs.
	for (int i = 0;
		 i < 500 && zt::isError(hostClient->exchange(bench::serverRequest(kDevicesMap, zt::CMD_COUNT), 2000)); i++)
		usleep(10000);
	Common schema;
	Device d;
	d.name = "router";
	d.addresses = {inet_addr(kRouterAddress)};
	d.talmor = true;
	d.user = "admin";
	d.pwd = "bench";
	d.secureMode = false;
	d.agentID = 0;
	routerDevice = bench::addObject(*hostClient, kDevicesMap, d);
	if (routerDevice == BADID)
		return false;
	zt::message reconnect;
	reconnect.insert(zt::OBJ_ID, routerDevice);
	hostClient->exchange(bench::serverRequest(kDevicesMap, 10, reconnect), 10000);
	for (int i = 0; i < 1000; i++) {
		if (!zt::isError(hostClient->exchange(keepAlive({103, kForwarder, routerDevice, kRouterIp}), 2000)))
			return true;
		usleep(10000);
	}
	return false;
}

// kInFlight requests at a time until the state stops; failures end the run.
void roundTrips(benchmark::State& state, zt::Looper& client, const zt::Path& to)
{
	zt::message m = keepAlive(to);
	size_t failures = 0;
	std::string firstFailure;
	for (auto _ : state) {
		uint32_t answered = 0;
		for (uint32_t i = 0; i < kInFlight; i++)
			client.sendMessage(
				m,
				[&](const zt::message& reply) {
					answered++;
					if (zt::isError(reply) && failures++ == 0)
						firstFailure = zt::getErrorText(reply);
				},
				10000);
		while (answered < kInFlight && client.step(true)) {
		}
	}
	if (failures)
		state.SkipWithError(("failed round trips, first: " + firstFailure).c_str());
	state.SetItemsProcessed(int64_t(state.iterations()) * kInFlight);
}

void BM_ForwardedRoundTrip(benchmark::State& state)
{
	roundTrips(state, *hostClient, {103, kForwarder, routerDevice, kRouterIp});
	state.SetLabel("vs BM_DirectRoundTrip");
}
BENCHMARK(BM_ForwardedRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

// Our own bus too: what the forwarded round trips are measured against.
void BM_DirectRoundTrip(benchmark::State& state)
{
	roundTrips(state, *routerClient, {kRouterIp});
	state.SetLabel("ours");
}
BENCHMARK(BM_DirectRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	if (!startRouter() || !startServer()) {
		std::fprintf(stderr, "router_link_bench: the router or the server did not come up (logs in %s, %s)\n",
			router.root().c_str(), host.root().c_str());
		host.stopAll(true);
		router.stopAll(true);
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	host.stopAll();
	router.stopAll();
	return 0;
}
