// Round trips through courierd beside the same frames through bare peers in
// the same run: a relay that passes frames on without parsing them (the same
// hops: client, middle, echo, middle, client) and a bare echo (no middle at
// all), so the broker's cost reads directly as the difference. One client
// with one request at a time, and 8 client processes with 1 or 32 requests
// in flight each. The paths take turns in the same run: each round trip
// through the broker is followed by one through the relay and one to the
// bare echo, each pass of the many clients through the broker by one through
// the relay, so a change of machine load falls on all of them alike.
// The CPU figures are per request and per process of the path
// (middle: the broker or the relay; echo: the answering peer; client: the
// clients), each read from that process itself. Everything runs on this
// machine over Unix sockets; rates are per wall-clock second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/bare_peers.h"
#include "bench/bench_processes.h"
#include "bench/by_turns.h"
#include "bench/child_process.h"
#include "bench/frame_io.h"
#include "bench/process_usage.h"
#include "bench/run_size.h"
#include "platform/courier/frame.h"
#include "platform/courier/looper.h"

namespace {

constexpr uint32_t kEchoNumber = 300;
constexpr int kClients = 8;
constexpr size_t kManyClientsPayload = 16;
constexpr int64_t kRoundTrips = 5000, kClientPasses = 3;

bench::BenchProcesses suite;
zt::Looper* client = nullptr;
pid_t busEcho = -1;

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
	busEcho = bench::forkChild();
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

// The CPU seconds every process of a path has used so far.
struct PathCpu {
	double middle = 0, echo = 0, client = 0;

	PathCpu& operator+=(const PathCpu& o)
	{
		middle += o.middle;
		echo += o.echo;
		client += o.client;
		return *this;
	}
	PathCpu operator-(const PathCpu& o) const { return {middle - o.middle, echo - o.echo, client - o.client}; }
};

// Reads the middle and echo processes of a path; the client is this process,
// which serves every path, so its share is read around each turn instead.
class PathMeter {
public:
	PathMeter(pid_t middle, pid_t echo) : middle_(middle), echo_(echo) {}
	PathCpu now() const { return {middle_ > 0 ? bench::cpuSeconds(middle_) : 0.0, bench::cpuSeconds(echo_), 0.0}; }

private:
	pid_t middle_, echo_;
};

// Microseconds of CPU per request of each process of a path.
void reportCpu(benchmark::State& state, const PathCpu& used, double requests)
{
	auto perRequest = [&](double seconds) { return requests > 0 ? seconds * 1e6 / requests : 0.0; };
	state.counters["cpu_us_middle"] = perRequest(used.middle);
	state.counters["cpu_us_echo"] = perRequest(used.echo);
	state.counters["cpu_us_client"] = perRequest(used.client);
}

std::string versus(const std::vector<std::string>& names, int64_t argument)
{
	std::string label = "vs ";
	for (const std::string& name : names)
		label += (label.size() > 3 ? "," : "") + name + "/" + std::to_string(argument);
	return label;
}

// One round trip: whether it came back, its time and this process's CPU for it.
struct RoundTrip {
	bool ok = false;
	double seconds = 0, clientCpu = 0;
};

RoundTrip timedRoundTrip(const std::function<bool()>& exchange)
{
	double cpu = bench::selfCpuSeconds();
	bench::Stopwatch watch;
	RoundTrip trip;
	trip.ok = exchange();
	trip.seconds = watch.seconds();
	trip.clientCpu = bench::selfCpuSeconds() - cpu;
	return trip;
}

// A path through bare peers: the relay and its echo, or the bare echo alone.
struct BarePath {
	explicit BarePath(const char* name) : name(name) {}

	// One frame out on fd and its echo back, as the bare peers see them.
	RoundTrip roundTrip(int64_t payload)
	{
		std::string& frame = frames[payload];
		if (frame.empty())
			frame = frameOf(request(size_t(payload)));
		std::string back;
		return timedRoundTrip([&] {
			return bench::writeFull(fd, frame.data(), frame.size()) && bench::readFrame(fd, back) &&
				back.size() == frame.size();
		});
	}

	const char* name;
	int fd = -1;
	pid_t middle = -1, echo = -1;
	std::map<int64_t, std::string> frames;
	bench::ByTurns<RoundTrip> turns{[this](int64_t payload) { return roundTrip(payload); }};
	// What the middle and echo used over the turns the broker's benchmark took, per payload.
	std::map<int64_t, PathCpu> turnsCpu;
};

BarePath relayPath("BM_RelayRoundTrip"), barePath("BM_BareUnixEcho");

void BM_BusRoundTrip(benchmark::State& state)
{
	const int64_t payload = state.range(0);
	zt::message m = request(size_t(payload));
	PathMeter meter(suite.brokerPid(), busEcho);
	PathMeter relayMeter(relayPath.middle, relayPath.echo), bareMeter(barePath.middle, barePath.echo);
	PathCpu before = meter.now(), relayBefore = relayMeter.now(), bareBefore = bareMeter.now();
	double clientCpu = 0;
	for (auto _ : state) {
		RoundTrip trip = timedRoundTrip([&] { return !zt::isError(client->exchange(m, 5000)); });
		if (!trip.ok) {
			state.SkipWithError("no reply through courierd");
			break;
		}
		state.SetIterationTime(trip.seconds);
		clientCpu += trip.clientCpu;
		relayPath.turns.take(payload);
		barePath.turns.take(payload);
	}
	PathCpu used = meter.now() - before;
	used.client = clientCpu;
	relayPath.turnsCpu[payload] = relayMeter.now() - relayBefore;
	barePath.turnsCpu[payload] = bareMeter.now() - bareBefore;
	reportCpu(state, used, double(state.iterations()));
	state.SetItemsProcessed(state.iterations());
	state.SetLabel(versus({relayPath.name, barePath.name}, payload));
}
BENCHMARK(BM_BusRoundTrip)->Arg(16)->Arg(4096)->Iterations(bench::turnCount(kRoundTrips))->UseManualTime();

// The round trips taken by turns with the broker's; its own when those did not run.
void bareRoundTrips(benchmark::State& state, BarePath& path)
{
	const int64_t payload = state.range(0);
	const bool kept = path.turns.kept(payload);
	PathMeter meter(path.middle, path.echo);
	PathCpu before = meter.now();
	double clientCpu = 0;
	for (auto _ : state) {
		RoundTrip trip = path.turns.next(payload);
		if (!trip.ok) {
			state.SkipWithError("bare peer gone");
			break;
		}
		state.SetIterationTime(trip.seconds);
		clientCpu += trip.clientCpu;
	}
	PathCpu used = kept ? path.turnsCpu[payload] : meter.now() - before;
	used.client = clientCpu;
	reportCpu(state, used, double(state.iterations()));
	state.SetItemsProcessed(state.iterations());
	state.SetLabel("measured by turns with BM_BusRoundTrip/" + std::to_string(payload));
}

void BM_RelayRoundTrip(benchmark::State& state) { bareRoundTrips(state, relayPath); }
BENCHMARK(BM_RelayRoundTrip)->Arg(16)->Arg(4096)->Iterations(bench::turnCount(kRoundTrips))->UseManualTime();

void BM_BareUnixEcho(benchmark::State& state) { bareRoundTrips(state, barePath); }
BENCHMARK(BM_BareUnixEcho)->Arg(16)->Arg(4096)->Iterations(bench::turnCount(kRoundTrips))->UseManualTime();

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

// Requests each client sends in a pass; one at a time, a client's requests
// take their round trips one after another.
int clientRequests(int inFlight) { return bench::smokeRun() ? 64 : inFlight == 1 ? 5000 : 20000; }

// One pass of the many clients: whether every client finished cleanly, the
// time from the go to the last client's done and what the path used.
struct ClientsPass {
	bool ok = false;
	double seconds = 0;
	PathCpu cpu;
};

// kClients processes, each inFlight requests outstanding until all of its
// came back. connectOne gives each client its connection.
ClientsPass clientsPass(const std::function<int()>& connectOne, pid_t middle, pid_t echo, int inFlight)
{
	ClientsPass pass;
	bench::LoadPipes pipes;
	if (pipe(pipes.go) != 0 || pipe(pipes.done) != 0 || pipe(pipes.leave) != 0)
		return pass;
	std::string frame = frameOf(request(kManyClientsPayload));
	std::vector<pid_t> clients;
	for (int i = 0; i < kClients; i++) {
		int fd = connectOne();
		if (fd < 0)
			break;
		clients.push_back(bench::startLoadClient(fd, frame, inFlight, clientRequests(inFlight), pipes));
		close(fd);
	}
	for (int fd : {pipes.go[0], pipes.done[1], pipes.leave[0]})
		close(fd);
	PathMeter meter(middle, echo);
	PathCpu before = meter.now();
	bench::Stopwatch watch;
	close(pipes.go[1]);
	std::string doneBytes(clients.size(), 0);
	bool allDone = bench::readFull(pipes.done[0], doneBytes.data(), doneBytes.size());
	pass.seconds = watch.seconds();
	pass.cpu = meter.now() - before;
	close(pipes.done[0]);
	close(pipes.leave[1]);
	bool clean = true;
	for (pid_t pid : clients) {
		bench::ChildEnd end = bench::reap(pid);
		pass.cpu.client += end.cpuSeconds;
		clean = clean && end.exitedZero;
	}
	pass.ok = clients.size() == size_t(kClients) && allDone && clean;
	return pass;
}

ClientsPass relayClientsPass(int64_t inFlight)
{
	std::string socket = suite.root() + "/relay.sock";
	return clientsPass([&] { return bench::connectUnixSocket(socket); }, relayPath.middle, relayPath.echo,
		int(inFlight));
}
bench::ByTurns<ClientsPass> relayClientsTurns(relayClientsPass);

// The passes one after another, each timed on its own.
void clientsPasses(benchmark::State& state, const std::function<ClientsPass(int inFlight)>& onePass)
{
	const int inFlight = int(state.range(0));
	PathCpu sum;
	for (auto _ : state) {
		ClientsPass pass = onePass(inFlight);
		if (!pass.ok) {
			state.SkipWithError("a load client failed");
			break;
		}
		state.SetIterationTime(pass.seconds);
		sum += pass.cpu;
	}
	double requests = double(state.iterations()) * kClients * clientRequests(inFlight);
	reportCpu(state, sum, requests);
	state.SetItemsProcessed(int64_t(requests));
	state.counters["in_flight"] = kClients * inFlight;
}

void BM_BusManyClients(benchmark::State& state)
{
	clientsPasses(state, [](int inFlight) {
		ClientsPass pass = clientsPass(helloToBroker, suite.brokerPid(), busEcho, inFlight);
		relayClientsTurns.take(inFlight);
		return pass;
	});
	state.SetLabel("vs BM_RelayManyClients/" + std::to_string(state.range(0)));
}
// Eight clients with one and with 32 requests in flight each.
void clientsCases(benchmark::internal::Benchmark* b)
{
	b->Arg(1)->Arg(32)->Iterations(bench::turnCount(kClientPasses))->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_BusManyClients)->Apply(clientsCases);

// The passes taken by turns with the broker's; its own when those did not run.
void BM_RelayManyClients(benchmark::State& state)
{
	clientsPasses(state, [](int inFlight) { return relayClientsTurns.next(inFlight); });
	state.SetLabel("measured by turns with BM_BusManyClients/" + std::to_string(state.range(0)));
}
BENCHMARK(BM_RelayManyClients)->Apply(clientsCases);

bool startBarePeers()
{
	barePath.echo = bench::startBareEcho(&barePath.fd);
	int relayEchoFd = -1;
	relayPath.echo = bench::startBareEcho(&relayEchoFd);
	std::string relaySocket = suite.root() + "/relay.sock";
	relayPath.middle = bench::startRelay(relaySocket, relayEchoFd);
	close(relayEchoFd);
	for (pid_t pid : {barePath.echo, relayPath.echo, relayPath.middle})
		if (pid > 0)
			suite.adopt(pid);
	relayPath.fd = bench::connectUnixSocket(relaySocket);  // the benchmark's own connection to the relay
	return barePath.echo > 0 && relayPath.echo > 0 && relayPath.middle > 0 && relayPath.fd >= 0;
}

void stopAll()
{
	for (int fd : {barePath.fd, relayPath.fd})
		if (fd >= 0)
			close(fd);
	suite.stopAll();
}

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	if (!startBusPeers() || !startBarePeers()) {
		std::fprintf(stderr, "bus_bench: could not start courierd, the relay and the echo peers\n");
		stopAll();
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	stopAll();
	return 0;
}
