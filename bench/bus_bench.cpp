// Round trips through courierd beside the same frames through bare peers in
// the same run: a relay that passes frames on without parsing them (the same
// hops: client, middle, echo, middle, client) and a bare echo (no middle at
// all), so the broker's cost reads directly as the difference. One client
// with one request at a time, and 8 client processes with 1 or 32 requests
// in flight each. The CPU figures are per request and per process of the path
// (middle: the broker or the relay; echo: the answering peer; client: the
// clients), each read from that process itself. Everything runs on this
// machine over Unix sockets; rates are per wall-clock second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bare_peers.h"
#include "bench/bench_processes.h"
#include "bench/frame_io.h"
#include "bench/process_usage.h"
#include "bench/run_size.h"
#include "platform/courier/frame.h"
#include "platform/courier/looper.h"

namespace {

constexpr uint32_t kEchoNumber = 300;
constexpr int kClients = 8;
constexpr size_t kManyClientsPayload = 16;

bench::BenchProcesses suite;
zt::Looper* client = nullptr;
pid_t busEcho = -1;
int bareFd = -1;
pid_t bareEcho = -1;
int relayFd = -1;  // the benchmark's own connection to the relay
pid_t relay = -1, relayEcho = -1;

class EchoHandler : public zt::Handler {
public:
	zt::message cmdGet(const zt::message& request) override
	{
		zt::message reply;
		reply.insert(1, request.get<zt::Raw>(1));
		return reply;
	}
};

zt::message request(size_t payload)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, zt::Path{kEchoNumber, 1});
	m.insert(zt::SYS_COMMAND, zt::CMD_GET);
	m.insert(zt::SYS_REQID, uint32_t(1));
	m.insert(zt::SYS_WANTS_REPLY, true);
	m.insert(1, zt::Raw{std::string(payload, 'b')});
	return m;
}

std::string frameOf(const zt::message& m)
{
	std::string frame;
	zt::appendFrame(frame, m);
	return frame;
}

bool startBusPeers()
{
	if (!suite.makeRoot("/tmp/wardex-bench-XXXXXX") || !suite.startBroker())
		return false;
	busEcho = fork();
	if (busEcho == 0) {
		zt::Looper looper;
		if (!looper.connect({kEchoNumber}, nullptr))
			_exit(1);
		EchoHandler handler;
		looper.addHandler(1, &handler);
		while (looper.step(true)) {
		}
		_exit(0);
	}
	suite.adopt(busEcho);
	client = suite.connectClient();
	zt::message ping = request(0);
	return client && suite.waitAnswered(ping);
}

bool startBarePeers()
{
	bareEcho = bench::startBareEcho(&bareFd);
	int relayEchoFd = -1;
	relayEcho = bench::startBareEcho(&relayEchoFd);
	std::string relaySocket = suite.root() + "/relay.sock";
	relay = bench::startRelay(relaySocket, relayEchoFd);
	close(relayEchoFd);
	for (pid_t pid : {bareEcho, relayEcho, relay})
		if (pid > 0)
			suite.adopt(pid);
	relayFd = bench::connectUnixSocket(relaySocket);
	return bareEcho > 0 && relayEcho > 0 && relay > 0 && relayFd >= 0;
}

// The CPU seconds every process of a path has used so far.
struct PathCpu {
	double middle = 0, echo = 0, client = 0;
};

class PathMeter {
public:
	PathMeter(pid_t middle, pid_t echo) : middle_(middle), echo_(echo) {}
	PathCpu now() const
	{
		return {middle_ > 0 ? bench::cpuSeconds(middle_) : 0.0, bench::cpuSeconds(echo_), bench::selfCpuSeconds()};
	}
	// Microseconds of CPU per request of each process between two readings.
	static void report(benchmark::State& state, const PathCpu& before, const PathCpu& after, double requests)
	{
		auto perRequest = [&](double a, double b) { return requests > 0 ? (b - a) * 1e6 / requests : 0.0; };
		state.counters["cpu_us_middle"] = perRequest(before.middle, after.middle);
		state.counters["cpu_us_echo"] = perRequest(before.echo, after.echo);
		state.counters["cpu_us_client"] = perRequest(before.client, after.client);
	}

private:
	pid_t middle_, echo_;
};

std::string versus(const std::vector<std::string>& names, int64_t argument)
{
	std::string label = "vs ";
	for (const std::string& name : names)
		label += (label.size() > 3 ? "," : "") + name + "/" + std::to_string(argument);
	return label;
}

void BM_BusRoundTrip(benchmark::State& state)
{
	zt::message m = request(size_t(state.range(0)));
	PathMeter meter(suite.brokerPid(), busEcho);
	PathCpu before = meter.now();
	for (auto _ : state) {
		zt::message reply = client->exchange(m, 5000);
		if (zt::isError(reply)) {
			state.SkipWithError("no reply through courierd");
			break;
		}
	}
	PathMeter::report(state, before, meter.now(), double(state.iterations()));
	state.SetItemsProcessed(state.iterations());
	state.SetLabel(versus({"BM_RelayRoundTrip", "BM_BareUnixEcho"}, state.range(0)));
}
BENCHMARK(BM_BusRoundTrip)->Arg(16)->Arg(4096)->UseRealTime();

// One frame out on fd and its echo back, as the bare peers see them.
void frameRoundTrips(benchmark::State& state, int fd, pid_t middle, pid_t echo)
{
	std::string frame = frameOf(request(size_t(state.range(0))));
	std::string back;
	PathMeter meter(middle, echo);
	PathCpu before = meter.now();
	for (auto _ : state) {
		if (!bench::writeFull(fd, frame.data(), frame.size()) || !bench::readFrame(fd, back) ||
			back.size() != frame.size()) {
			state.SkipWithError("bare peer gone");
			break;
		}
	}
	PathMeter::report(state, before, meter.now(), double(state.iterations()));
	state.SetItemsProcessed(state.iterations());
}

void BM_RelayRoundTrip(benchmark::State& state) { frameRoundTrips(state, relayFd, relay, relayEcho); }
BENCHMARK(BM_RelayRoundTrip)->Arg(16)->Arg(4096)->UseRealTime();

void BM_BareUnixEcho(benchmark::State& state) { frameRoundTrips(state, bareFd, -1, bareEcho); }
BENCHMARK(BM_BareUnixEcho)->Arg(16)->Arg(4096)->UseRealTime();

// A connection to the broker that has said hello, for a load client that
// then speaks in raw frames; -1 on failure.
int helloToBroker()
{
	int fd = bench::connectUnixSocket(suite.brokerSocket());
	zt::message hello;
	hello.insert(zt::SYS_COMMAND, zt::BUS_CMD_HELLO);
	std::string frame = frameOf(hello), answer;
	if (fd < 0 || !bench::writeFull(fd, frame.data(), frame.size()) || !bench::readFrame(fd, answer)) {
		if (fd >= 0)
			close(fd);
		return -1;
	}
	return fd;
}

// One iteration: kClients processes, each range(0) requests outstanding
// until `total` came back; timed from the go to the last client's done.
// connectOne gives each client its connection.
template <class Connect>
void manyClients(benchmark::State& state, Connect connectOne, pid_t middle, pid_t echo)
{
	const int inFlight = int(state.range(0));
	// One at a time, a client's requests take their round trips one after another.
	const int total = bench::smokeRun() ? 64 : inFlight == 1 ? 5000 : 20000;
	std::string frame = frameOf(request(kManyClientsPayload));
	PathMeter meter(middle, echo);
	PathCpu sum;
	for (auto _ : state) {
		bench::LoadPipes pipes;
		if (pipe(pipes.go) != 0 || pipe(pipes.done) != 0 || pipe(pipes.leave) != 0) {
			state.SkipWithError("no pipe");
			break;
		}
		std::vector<pid_t> clients;
		for (int i = 0; i < kClients; i++) {
			int fd = connectOne();
			if (fd < 0)
				break;
			clients.push_back(bench::startLoadClient(fd, frame, inFlight, total, pipes));
			close(fd);
		}
		for (int fd : {pipes.go[0], pipes.done[1], pipes.leave[0]})
			close(fd);
		PathCpu before = meter.now();
		auto start = std::chrono::steady_clock::now();
		close(pipes.go[1]);
		std::string doneBytes(clients.size(), 0);
		bool allDone = bench::readFull(pipes.done[0], doneBytes.data(), doneBytes.size());
		auto elapsed = std::chrono::steady_clock::now() - start;
		PathCpu after = meter.now();
		close(pipes.done[0]);
		close(pipes.leave[1]);
		double clientCpu = 0;
		bool clean = true;
		for (pid_t pid : clients) {
			bench::ChildEnd end = bench::reap(pid);
			clientCpu += end.cpuSeconds;
			clean = clean && end.exitedZero;
		}
		if (clients.size() != size_t(kClients) || !allDone || !clean) {
			state.SkipWithError("a load client failed");
			break;
		}
		state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
		sum.middle += after.middle - before.middle;
		sum.echo += after.echo - before.echo;
		sum.client += clientCpu;
	}
	double requests = double(state.iterations()) * kClients * total;
	PathMeter::report(state, PathCpu{}, sum, requests);
	state.SetItemsProcessed(int64_t(requests));
	state.counters["in_flight"] = kClients * inFlight;
}

void BM_BusManyClients(benchmark::State& state)
{
	manyClients(state, helloToBroker, suite.brokerPid(), busEcho);
	state.SetLabel("vs BM_RelayManyClients/" + std::to_string(state.range(0)));
}
BENCHMARK(BM_BusManyClients)->Arg(1)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RelayManyClients(benchmark::State& state)
{
	std::string socket = suite.root() + "/relay.sock";
	manyClients(
		state, [&] { return bench::connectUnixSocket(socket); }, relay, relayEcho);
}
BENCHMARK(BM_RelayManyClients)->Arg(1)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond);

void stopAll()
{
	for (int fd : {bareFd, relayFd})
		if (fd >= 0)
			close(fd);
	suite.stopAll();
}

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	if (!startBusPeers() || !startBarePeers()) {
		std::fprintf(stderr, "bus_bench: could not start courierd, the relay and the echo peers\n");
		stopAll();
		return 1;
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	stopAll();
	return 0;
}
