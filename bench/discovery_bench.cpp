// A discovery run over a /24 in a network namespace of its own (a /28 in a
// smoke run) where a few addresses answer: the time its sweep takes beside
// fping -g over the same range in the same run, and the time the whole run
// takes beside the estimate the run shows its clients. courierd, talmord and
// the probe agent in the namespace, and wardex, run as the real programs;
// nothing leaves the namespace.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/map_types.h"
#include "bench/bench_processes.h"
#include "bench/run_size.h"
#include "platform/courier/errors.h"
#include "platform/courier/looper.h"
#include "server/discovery/run_status.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kNetMapsMap = 10, kDiscoverInfosMap = 11, kDevicesMap = 15;
constexpr const char* kAllow = "127.0.0.0/8,10.79.0.0/24";
// Live hosts: addresses of the namespace's own on a bridge without ports; the
// rest of the range leads nowhere and stays silent.
const char* const kLab = "ip link set lo up && ip link add name d0 type bridge && ip link set d0 up && "
						 "ip addr add 10.79.0.1/24 dev d0 && ip addr add 10.79.0.5/32 dev d0 && "
						 "ip addr add 10.79.0.9/32 dev d0 && ip addr add 10.79.0.200/32 dev d0";

bench::BenchProcesses suite;
Common schema;
zt::Looper* client = nullptr;
pid_t lab = -1;
bool smoke = false;

const char* range() { return smoke ? "10.79.0.0/28" : "10.79.0.0/24"; }
uint32_t lastAddress() { return inet_addr(smoke ? "10.79.0.15" : "10.79.0.255"); }

zt::message request(uint32_t map, uint32_t command, zt::message fields = {})
{
	fields.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, map});
	fields.insert(zt::SYS_COMMAND, command);
	return fields;
}

std::vector<zt::message> all(uint32_t map)
{
	zt::message page;
	page.insert(zt::OBJ_FIELD_MASK, uint32_t(7));
	return client->exchange(request(map, zt::CMD_GETALL, page), 5000).get<std::vector<zt::message>>(zt::OBJ_ITEMS);
}

bool startSuite()
{
	if (!suite.makeRoot("/tmp/wardex-discovery-bench-XXXXXX") || !suite.startBroker())
		return false;
	std::system(("bash " WARDEX_SOURCE_DIR "/scripts/install_files.sh '" + suite.root() + "' >/dev/null").c_str());
	lab = suite.spawn(
		{"unshare", "-Urn", "/bin/sh", "-c", std::string(kLab) + " && exec " TALMORD_BIN " --allow " + kAllow},
		suite.root() + "/talmord.log");
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	suite.spawn(
		{"nsenter", "-t", std::to_string(lab), "-U", "-n", "--preserve-credentials", PROBEAGENT_BIN, "--allow", kAllow},
		suite.root() + "/probeagent.log");
	suite.spawn({WARDEX_BIN, "--syslog-address", "127.0.0.1"}, suite.root() + "/wardex.log");
	client = suite.connectClient();
	zt::message enable;
	enable.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, 100});
	enable.insert(zt::SYS_COMMAND, 0xfe000eu);
	enable.insert(1, true);
	enable.insert(2, std::string("data"));
	if (!client || !suite.waitAnswered(enable))
		return false;
	std::this_thread::sleep_for(std::chrono::seconds(2));
	return true;
}

void BM_DiscoveryRun(benchmark::State& state)
{
	uint32_t localMap = BADID;
	for (const zt::message& map : all(kNetMapsMap))
		if (map.get<std::string>(zt::OBJ_NAME) == "Local")
			localMap = map.get<uint32_t>(zt::OBJ_ID);
	uint32_t first = inet_addr("10.79.0.0"), last = lastAddress();
	double sweepSeconds = 0, runSeconds = 0;
	for (auto _ : state) {
		DiscoverInfo d;
		d.scanNetworks = {first, last};
		d.addNetworks = d.addLinks = true;
		zt::message fields;
		d.save(fields, MASK_CLIENT);
		fields.insert(zt::OBJ_ID, localMap);
		Clock::time_point start = Clock::now();
		if (zt::isError(client->exchange(request(kNetMapsMap, 32, fields), 10000))) {
			state.SkipWithError("command 32 refused");
			return;
		}
		const uint32_t scanString = typeInterface(TypeIndex::DiscoverInfo)->findProperty("scanString")->key;
		const uint32_t scanning = typeInterface(TypeIndex::DiscoverInfo)->findProperty("scanning")->key;
		for (;;) {
			std::vector<zt::message> runs = all(kDiscoverInfosMap);
			double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
			// An ended single-time run stays, showing how it ended, until the map's next run.
			if (std::none_of(runs.begin(), runs.end(), [&](const zt::message& r) { return r.get<bool>(scanning); })) {
				runSeconds = elapsed;
				break;
			}
			if (sweepSeconds == 0 && runs.front().get<std::string>(scanString).rfind("finishing", 0) == 0)
				sweepSeconds = elapsed;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		state.SetIterationTime(sweepSeconds);
	}
	uint64_t estimate = estimatedRunSeconds(ntohl(first), ntohl(last), kScanByPing);
	state.counters["run_s"] = runSeconds;
	state.counters["estimate_s"] = double(estimate);
	state.counters["run_of_estimate"] = runSeconds / double(estimate);
	state.counters["devices_found"] = double(all(kDevicesMap).size());
	state.SetLabel("vs BM_FpingSweep");
}
BENCHMARK(BM_DiscoveryRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// fping in the same namespace over the same range: three tries of every address, as the sweep sends.
void BM_FpingSweep(benchmark::State& state)
{
	for (auto _ : state) {
		pid_t pid = bench::BenchProcesses::start({"nsenter", "-t", std::to_string(lab), "-U", "-n",
			"--preserve-credentials", "fping", "-q", "-r", "2", "-t", "500", "-g", range()});
		int status = 0;
		waitpid(pid, &status, 0);
		if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
			state.SkipWithError("fping could not run in the namespace");
			break;
		}
	}
}
BENCHMARK(BM_FpingSweep)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	smoke = bench::smokeRun();
	if (std::system("unshare -Urn sh -c 'ip link add name d0 type bridge' >/dev/null 2>&1") != 0) {
		std::fprintf(stderr, "discovery_bench: no network namespace with a bridge here\n");
		return 0;
	}
	if (!startSuite()) {
		std::fprintf(stderr, "discovery_bench: could not start courierd, talmord, the probe agent and wardex\n");
		suite.stopAll();
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	suite.stopAll();
	return 0;
}
