// Ping round trips per second: 1,000 concurrent echoes to 1,000 loopback
// addresses (127.0.0.1 to 127.0.3.232) through courierd and talmord's ping
// service, beside fping sending the same echoes, by turns in the same run
// (each pass through talmord is followed by one fping run), so the cost of
// the bus and the service reads as the difference. Everything stays on
// loopback; rates are per wall-clock second, as the peers are other processes.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_processes.h"
#include "bench/by_turns.h"
#include "platform/courier/errors.h"
#include "platform/courier/looper.h"

namespace {

constexpr uint32_t kPingService = 22;
constexpr uint32_t kCmdPing = 0x70001;
constexpr uint32_t kTarget = 1, kTimeout = 2, kFailure = 14;
constexpr uint32_t kEchoes = 1000;
constexpr int64_t kPasses = 30;

std::string targetsFile;  // one address a line, for fping
bench::BenchProcesses suite;
zt::Looper* client = nullptr;
std::vector<std::string> fpingInterval;  // the lowest interval fping accepts here; empty: no fping

int runFping(const std::string& interval, const std::string& targets)
{
	pid_t pid = bench::BenchProcesses::start({"fping", "-q", "-r", "0", "-t", "1000", "-i", interval, "-f", targets});
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool writeTargets()
{
	targetsFile = suite.root() + "/targets";
	std::ofstream out(targetsFile);
	for (uint32_t i = 0; i < kEchoes; i++) {
		in_addr a{htonl(0x7f000001 + i)};
		out << inet_ntoa(a) << '\n';
	}
	return bool(out);
}

bool startBusPeers()
{
	if (!suite.makeRoot("/tmp/wardex-ping-bench-XXXXXX") || !suite.startBroker())
		return false;
	suite.spawn({TALMORD_BIN});
	client = suite.connectClient();
	if (!client)
		return false;
	zt::message ping;
	ping.insert_vector(zt::SYS_TO, zt::Path{kPingService});
	ping.insert(zt::SYS_COMMAND, kCmdPing);
	ping.insert(kTarget, zt::Be32{htonl(INADDR_LOOPBACK)});
	return suite.waitAnswered(ping);
}

// One fping run over the targets, in seconds; negative when it failed.
double timedFping(int64_t)
{
	bench::Stopwatch watch;
	return runFping(fpingInterval[0], targetsFile) == 0 ? watch.seconds() : -1;
}
bench::ByTurns<double> fpingTurns(timedFping);

void BM_PingThroughTalmord(benchmark::State& state)
{
	std::vector<zt::message> requests;
	for (uint32_t i = 0; i < kEchoes; i++) {
		zt::message m;
		m.insert_vector(zt::SYS_TO, zt::Path{kPingService});
		m.insert(zt::SYS_COMMAND, kCmdPing);
		m.insert(kTarget, zt::Be32{htonl(0x7f000001 + i)});
		m.insert(kTimeout, 5000u);
		requests.push_back(m);
	}
	size_t failures = 0;
	std::string firstFailure;
	for (auto _ : state) {
		uint32_t answered = 0;
		bench::Stopwatch watch;
		for (const zt::message& m : requests)
			client->sendMessage(
				m,
				[&](const zt::message& reply) {
					answered++;
					std::string why = zt::isError(reply) ? zt::getErrorText(reply) : reply.get<std::string>(kFailure);
					if (!why.empty() && failures++ == 0)
						firstFailure = why;
				},
				10000);
		while (answered < kEchoes && client->step(true)) {
		}
		state.SetIterationTime(watch.seconds());
		if (!fpingInterval.empty())
			fpingTurns.take();
	}
	if (failures)
		state.SkipWithError(("failed echoes, first: " + firstFailure).c_str());
	state.SetItemsProcessed(int64_t(state.iterations()) * kEchoes);
	state.SetLabel("vs BM_Fping");
}
BENCHMARK(BM_PingThroughTalmord)->Unit(benchmark::kMillisecond)->Iterations(bench::turnCount(kPasses))->UseManualTime();

// The fping runs taken by turns with the passes through talmord; its own when those did not run.
void BM_Fping(benchmark::State& state)
{
	if (fpingInterval.empty()) {
		state.SkipWithError("fping is not installed or may not send echoes here");
		return;
	}
	bench::reportTurns(state, fpingTurns, 0, "fping found an address unreachable");
	state.SetItemsProcessed(int64_t(state.iterations()) * kEchoes);
	state.SetLabel("fping -i " + fpingInterval[0] + ", measured by turns with BM_PingThroughTalmord");
}
BENCHMARK(BM_Fping)->Unit(benchmark::kMillisecond)->Iterations(bench::turnCount(kPasses))->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	if (!startBusPeers() || !writeTargets()) {
		std::fprintf(stderr, "ping_bench: could not start courierd and talmord\n");
		suite.stopAll();
		return 1;
	}
	// fping paces its echoes; only a privileged user may set no pause at all.
	for (const char* interval : {"0", "1"})
		if (runFping(interval, targetsFile) == 0) {
			fpingInterval = {interval};
			break;
		}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	suite.stopAll();
	return 0;
}
