// Round trips per second through courierd, measured beside a bare Unix-socket
// echo of the same frames in the same run, so the broker's cost reads directly
// as the difference. Everything runs on this machine over Unix sockets; the
// rates are per wall-clock second, as the peers work in other processes.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_processes.h"
#include "platform/courier/frame.h"
#include "platform/courier/looper.h"

namespace {

constexpr uint32_t kEchoNumber = 300;

bench::BenchProcesses suite;
int bareFd = -1;
zt::Looper* client = nullptr;

class EchoHandler : public zt::Handler {
public:
	zt::message cmdGet(const zt::message& request) override
	{
		zt::message reply;
		reply.insert(1, request.get<zt::Raw>(1));
		return reply;
	}
};

bool readFull(int fd, char* p, size_t n)
{
	while (n) {
		ssize_t r = read(fd, p, n);
		if (r <= 0)
			return false;
		p += r;
		n -= size_t(r);
	}
	return true;
}

bool writeFull(int fd, const char* p, size_t n)
{
	while (n) {
		ssize_t w = write(fd, p, n);
		if (w <= 0)
			return false;
		p += w;
		n -= size_t(w);
	}
	return true;
}

// Reads one frame (length prefix and payload) into frame.
bool readFrame(int fd, std::string& frame)
{
	char len[4];
	if (!readFull(fd, len, 4))
		return false;
	uint32_t n = uint32_t(uint8_t(len[0])) | uint32_t(uint8_t(len[1])) << 8 | uint32_t(uint8_t(len[2])) << 16 |
		uint32_t(uint8_t(len[3])) << 24;
	frame.assign(len, 4);
	frame.resize(4 + n);
	return readFull(fd, frame.data() + 4, n);
}

void startBareEcho()
{
	int fds[2];
	socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
	pid_t pid = fork();
	if (pid == 0) {
		close(fds[0]);
		std::string frame;
		while (readFrame(fds[1], frame) && writeFull(fds[1], frame.data(), frame.size())) {
		}
		_exit(0);
	}
	close(fds[1]);
	bareFd = fds[0];
	suite.adopt(pid);
}

bool startBusPeers()
{
	if (!suite.makeRoot("/tmp/wardex-bench-XXXXXX") || !suite.startBroker())
		return false;

	pid_t echo = fork();
	if (echo == 0) {
		zt::Looper looper;
		if (!looper.connect({kEchoNumber}, nullptr))
			_exit(1);
		EchoHandler handler;
		looper.addHandler(1, &handler);
		while (looper.step(true)) {
		}
		_exit(0);
	}
	suite.adopt(echo);

	client = suite.connectClient();
	if (!client)
		return false;
	zt::message ping;
	ping.insert_vector(zt::SYS_TO, zt::Path{kEchoNumber, 1});
	ping.insert(zt::SYS_COMMAND, zt::CMD_GET);
	return suite.waitAnswered(ping);
}

zt::message request(size_t payload)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, zt::Path{kEchoNumber, 1});
	m.insert(zt::SYS_COMMAND, zt::CMD_GET);
	m.insert(1, zt::Raw{std::string(payload, 'b')});
	return m;
}

void BM_BusRoundTrip(benchmark::State& state)
{
	zt::message m = request(size_t(state.range(0)));
	for (auto _ : state) {
		zt::message reply = client->exchange(m, 5000);
		if (zt::isError(reply)) {
			state.SkipWithError("no reply through courierd");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusRoundTrip)->Arg(16)->Arg(4096)->UseRealTime();

void BM_BareUnixEcho(benchmark::State& state)
{
	std::string frame;
	zt::appendFrame(frame, request(size_t(state.range(0))));
	std::string back;
	for (auto _ : state) {
		if (!writeFull(bareFd, frame.data(), frame.size()) || !readFrame(bareFd, back)) {
			state.SkipWithError("echo peer gone");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareUnixEcho)->Arg(16)->Arg(4096)->UseRealTime();

void stopAll()
{
	if (bareFd >= 0)
		close(bareFd);
	suite.stopAll();
}

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	startBareEcho();
	if (!startBusPeers()) {
		std::fprintf(stderr, "bus_bench: could not start courierd and the echo peer\n");
		stopAll();
		return 1;
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	stopAll();
	return 0;
}
