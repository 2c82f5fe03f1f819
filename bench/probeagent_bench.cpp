// Probe agent throughput: send-and-expect probes per second and the agent's
// own CPU time per probe, against a loopback responder on another thread
// (its CPU is not counted), and the NETBIOS answer reader alone.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <ctime>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "probeagent/agent_keys.h"
#include "probeagent/netbios.h"
#include "probeagent/probe_agent.h"

namespace {

using namespace probeagent;

// Answers every TCP connection's first bytes with an HTTP status line and
// closes it; echoes every UDP datagram.
class Responder {
public:
	Responder()
	{
		tcp_ = bound(SOCK_STREAM, &tcpPort_);
		::listen(tcp_, 4096);
		udp_ = bound(SOCK_DGRAM, &udpPort_);
		// A burst of a thousand queries must not overflow the default buffer.
		int bytes = 4 << 20;
		::setsockopt(udp_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
		stop_ = ::eventfd(0, EFD_CLOEXEC);
		thread_ = std::thread([this] { run(); });
	}
	~Responder()
	{
		uint64_t one = 1;
		[[maybe_unused]] ssize_t n = ::write(stop_, &one, sizeof one);
		thread_.join();
		for (int fd : {tcp_, udp_, stop_})
			::close(fd);
	}
	uint16_t tcpPort() const { return tcpPort_; }
	uint16_t udpPort() const { return udpPort_; }

private:
	static int bound(int type, uint16_t* port)
	{
		int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
		sockaddr_in a{};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
		socklen_t length = sizeof a;
		::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
		*port = ntohs(a.sin_port);
		return fd;
	}

	void run()
	{
		int ep = ::epoll_create1(EPOLL_CLOEXEC);
		for (int fd : {tcp_, udp_, stop_}) {
			epoll_event ev{EPOLLIN, {}};
			ev.data.fd = fd;
			::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
		}
		static const char kStatus[] = "HTTP/1.0 200 OK\r\n\r\n";
		char buf[4096];
		for (;;) {
			epoll_event events[64];
			int n = ::epoll_wait(ep, events, 64, -1);
			for (int i = 0; i < n; i++) {
				int fd = events[i].data.fd;
				if (fd == stop_) {
					::close(ep);
					return;
				}
				if (fd == tcp_) {
					for (int c; (c = ::accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
						epoll_event ev{EPOLLIN, {}};
						ev.data.fd = c;
						::epoll_ctl(ep, EPOLL_CTL_ADD, c, &ev);
					}
				} else if (fd == udp_) {
					sockaddr_in from{};
					socklen_t length = sizeof from;
					ssize_t got;
					while (
						(got = ::recvfrom(udp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &length)) >= 0)
						::sendto(udp_, buf, size_t(got), 0, reinterpret_cast<sockaddr*>(&from), length);
				} else {
					ssize_t got = ::recv(fd, buf, sizeof buf, 0);
					if (got > 0) [[maybe_unused]]
						ssize_t w = ::send(fd, kStatus, sizeof kStatus - 1, MSG_NOSIGNAL);
					::close(fd);
				}
			}
		}
	}

	int tcp_ = -1, udp_ = -1, stop_ = -1;
	uint16_t tcpPort_ = 0, udpPort_ = 0;
	std::thread thread_;
};

class CountingAgent : public ProbeAgent {
public:
	void send(const zt::message& m) override
	{
		replies++;
		if (zt::isError(m) && failures++ == 0)
			firstFailure = zt::getErrorText(m);
	}
	size_t replies = 0;
	size_t failures = 0;
	std::string firstFailure;
};

double threadCpuUs()
{
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

void raiseOpenFileLimit()
{
	rlimit limit{};
	getrlimit(RLIMIT_NOFILE, &limit);
	limit.rlim_cur = limit.rlim_max;
	setrlimit(RLIMIT_NOFILE, &limit);
}

// Runs batches of range(0) concurrent probes of one command until each batch is answered.
void runProbes(benchmark::State& state, uint32_t command)
{
	raiseOpenFileLimit();
	Responder responder;
	CountingAgent agent;
	agent.startUdpService();
	const size_t batch = size_t(state.range(0));
	zt::message request;
	request.insert(zt::SYS_COMMAND, command);
	request.insert(zt::SYS_WANTS_REPLY, true);
	request.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{0x10001});
	request.insert(AGENT_ADDRESS, zt::Be32{htonl(INADDR_LOOPBACK)});
	request.insert(AGENT_PORT, uint32_t(command == AGENT_CMD_TCP ? responder.tcpPort() : responder.udpPort()));
	request.insert(AGENT_SEND1, std::string(command == AGENT_CMD_TCP ? "HEAD / HTTP/1.0\r\n\r\n" : "ping"));
	request.insert(AGENT_EXPECT1, std::string(command == AGENT_CMD_TCP ? "^HTTP/1\\." : "^ping"));
	double cpuUs = 0;
	size_t probes = 0;
	for (auto _ : state) {
		double before = threadCpuUs();
		size_t target = agent.replies + batch;
		for (size_t i = 0; i < batch; i++) {
			request.insert(zt::SYS_REQID, uint32_t(++probes));
			agent.dispatch(request);
		}
		while (agent.replies < target)
			agent.step(true);
		cpuUs += threadCpuUs() - before;
	}
	if (agent.failures)
		state.SkipWithError(("probes failed: " + agent.firstFailure).c_str());
	state.SetItemsProcessed(int64_t(probes));
	state.counters["probes_per_s"] = benchmark::Counter(double(probes), benchmark::Counter::kIsRate);
	state.counters["agent_cpu_us_per_probe"] = probes ? cpuUs / double(probes) : 0;
}

void BM_TcpProbes(benchmark::State& state) { runProbes(state, AGENT_CMD_TCP); }
BENCHMARK(BM_TcpProbes)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_UdpProbes(benchmark::State& state) { runProbes(state, AGENT_CMD_UDP); }
BENCHMARK(BM_UdpProbes)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_NetbiosReplyParse(benchmark::State& state)
{
	std::string reply = std::string("\x12\x34\x84\x00\x00\x00\x00\x01\x00\x00\x00\x00", 12) +
		"\x20"
		"CKAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" +
		std::string("\x00\x00\x21\x00\x01\x00\x00\x00\x00\x00\x25\x02", 12) +
		std::string("FILESERVER01   \x20\x04\x00", 18) + std::string("WORKGROUP      \x00\x84\x00", 18);
	for (auto _ : state)
		benchmark::DoNotOptimize(parseNetbiosReply(reply));
}
BENCHMARK(BM_NetbiosReplyParse);

}  // namespace

BENCHMARK_MAIN();
