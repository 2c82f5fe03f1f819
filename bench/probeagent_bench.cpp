// Probe throughput, 1, 100 and 1,000 probes at once, against loopback
// responders on a thread of their own, three ways in the same run:
//  - Plain*Prober: the reference, a plain C++ epoll loop doing the same
//    send-and-expect (a non-blocking socket per probe, the text sent once the
//    socket takes it, each answer matched against the pattern the C library
//    compiled once);
//  - *ProbesThroughBus: the probeagent program as the server uses it, every
//    probe a request from a bus client through courierd and its reply back;
//  - *ProbesInProcess: the agent's looper in the benchmark's own thread, for
//    the agent's CPU per probe without the bus.
// Rates are per wall-clock second. The *Pairs benchmarks run the plain prober
// and ours by turns, batch after batch, and give the median ratio of the
// pairs; only those ratios are printed at the end. In the *WorkPairs both
// sides are the plain prober, "ours" the one with a little busy work per
// event (their labels say so).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <regex.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_processes.h"
#include "bench/run_size.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/wire/probe_agent_wire.h"
#include "probeagent/netbios.h"
#include "probeagent/pattern_cache.h"
#include "probeagent/probe_agent.h"

// What the library's own console reporter is built with: colour as
// --benchmark_color says (by default only to a colour terminal), and tables
// as --benchmark_counters_tabular says. Exported by the library, though not
// declared in its header.
namespace benchmark::internal {
ConsoleReporter::OutputOptions GetOutputOptions(bool force_no_color);
}  // namespace benchmark::internal

namespace {

using namespace probeagent;

const char kTcpSend[] = "HEAD / HTTP/1.0\r\n\r\n";
const char kTcpExpect[] = "^HTTP/1\\.";
const char kUdpSend[] = "ping";
const char kUdpExpect[] = "^ping";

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

// The reference prober: what a plain C++ program would do for the same
// probes, with nothing of ours in it.
class PlainProber {
public:
	// workNs: busy time spent at each probe's start and at each of its
	// events, standing for what a real prober does around its system calls.
	PlainProber(int type, uint16_t port, std::string text, const char* pattern, long workNs = 0)
		: type_(type), port_(port), text_(std::move(text)), workNs_(workNs)
	{
		::regcomp(&pattern_, pattern, REG_EXTENDED | REG_NOSUB);
		epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
	}
	~PlainProber()
	{
		::regfree(&pattern_);
		::close(epoll_);
	}

	// Runs count probes at once until each has matched or failed; the failures.
	size_t run(size_t count)
	{
		probes_.assign(count, Probe{});
		size_t open = 0, failures = 0;
		for (size_t i = 0; i < count; i++) {
			if (start(i))
				open++;
			else
				failures++;
		}
		epoll_event events[256];
		while (open > 0) {
			int n = ::epoll_wait(epoll_, events, 256, 10000);
			if (n <= 0)
				return failures + open;
			for (int e = 0; e < n; e++) {
				size_t i = events[e].data.u64;
				bool failed = false;
				if (advance(probes_[i], &failed))
					continue;
				::close(probes_[i].fd);
				open--;
				failures += failed;
			}
		}
		return failures;
	}

private:
	struct Probe {
		int fd = -1;
		bool sent = false;
		std::string received;
	};

	void work() const
	{
		if (workNs_ <= 0)
			return;
		timespec from, now;
		clock_gettime(CLOCK_MONOTONIC, &from);
		do
			clock_gettime(CLOCK_MONOTONIC, &now);
		while ((now.tv_sec - from.tv_sec) * 1000000000L + (now.tv_nsec - from.tv_nsec) < workNs_);
	}

	bool start(size_t i)
	{
		work();
		Probe& p = probes_[i];
		p.fd = ::socket(AF_INET, type_ | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		sockaddr_in to{};
		to.sin_family = AF_INET;
		to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		to.sin_port = htons(port_);
		if (p.fd < 0)
			return false;
		if (::connect(p.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
			::close(p.fd);
			return false;
		}
		// A datagram leaves at once; a stream once its connection is up.
		if (type_ == SOCK_DGRAM) {
			::send(p.fd, text_.data(), text_.size(), MSG_NOSIGNAL);
			p.sent = true;
		}
		epoll_event ev{p.sent ? uint32_t(EPOLLIN) : uint32_t(EPOLLOUT), {}};
		ev.data.u64 = i;
		::epoll_ctl(epoll_, EPOLL_CTL_ADD, p.fd, &ev);
		return true;
	}

	// Takes an event of the probe: true while it goes on.
	bool advance(Probe& p, bool* failed)
	{
		work();
		*failed = true;
		if (!p.sent) {
			int pending = 0;
			socklen_t length = sizeof pending;
			if (::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0)
				return false;
			::send(p.fd, text_.data(), text_.size(), MSG_NOSIGNAL);
			p.sent = true;
			epoll_event ev{EPOLLIN, {}};
			ev.data.u64 = size_t(&p - probes_.data());
			::epoll_ctl(epoll_, EPOLL_CTL_MOD, p.fd, &ev);
			return true;
		}
		char buf[4096];
		ssize_t got = ::recv(p.fd, buf, sizeof buf, 0);
		if (got <= 0)
			return false;
		p.received.append(buf, size_t(got));
		*failed = false;
		return ::regexec(&pattern_, p.received.c_str(), 0, nullptr, 0) != 0;
	}

	int type_;
	uint16_t port_;
	std::string text_;
	long workNs_;
	regex_t pattern_;
	int epoll_ = -1;
	std::vector<Probe> probes_;
};

double threadCpuUs()
{
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Of a single-threaded process so far: its CPU time, and the time it was
// ready to run but waited for a CPU (other work on the machine).
struct ProcessTimes {
	double cpuUs = 0;
	double waitUs = 0;
};
ProcessTimes processTimes(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
	double cpuNs = 0, waitNs = 0;
	in >> cpuNs >> waitNs;
	return {cpuNs / 1e3, waitNs / 1e3};
}

void raiseOpenFileLimit()
{
	rlimit limit{};
	getrlimit(RLIMIT_NOFILE, &limit);
	limit.rlim_cur = limit.rlim_max;
	setrlimit(RLIMIT_NOFILE, &limit);
}

Responder* responder = nullptr;
bench::BenchProcesses suite;
pid_t brokerPid = 0, agentPid = 0;

zt::message probeRequest(uint32_t command)
{
	bool tcp = command == AGENT_CMD_TCP;
	zt::message request;
	request.insert(zt::SYS_COMMAND, command);
	request.insert(AGENT_ADDRESS, zt::Be32{htonl(INADDR_LOOPBACK)});
	request.insert(AGENT_PORT, uint32_t(tcp ? responder->tcpPort() : responder->udpPort()));
	request.insert(AGENT_SEND1, std::string(tcp ? kTcpSend : kUdpSend));
	request.insert(AGENT_EXPECT1, std::string(tcp ? kTcpExpect : kUdpExpect));
	return request;
}

void countProbes(benchmark::State& state, size_t probes, size_t failures, const std::string& firstFailure)
{
	if (failures)
		state.SkipWithError(("probes failed: " + std::to_string(failures) + ", first: " + firstFailure).c_str());
	state.SetItemsProcessed(int64_t(probes));
	state.counters["probes_per_s"] = benchmark::Counter(double(probes), benchmark::Counter::kIsRate);
}

void runPlain(benchmark::State& state, int type)
{
	bool tcp = type == SOCK_STREAM;
	PlainProber prober(type, tcp ? responder->tcpPort() : responder->udpPort(), tcp ? kTcpSend : kUdpSend,
		tcp ? kTcpExpect : kUdpExpect);
	const size_t batch = size_t(state.range(0));
	size_t probes = 0, failures = 0;
	double cpuUs = 0;
	for (auto _ : state) {
		double before = threadCpuUs();
		failures += prober.run(batch);
		cpuUs += threadCpuUs() - before;
		probes += batch;
	}
	countProbes(state, probes, failures, "no match");
	state.counters["prober_cpu_us_per_probe"] = probes ? cpuUs / double(probes) : 0;
}

void BM_PlainTcpProber(benchmark::State& state) { runPlain(state, SOCK_STREAM); }
BENCHMARK(BM_PlainTcpProber)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainUdpProber(benchmark::State& state) { runPlain(state, SOCK_DGRAM); }
BENCHMARK(BM_PlainUdpProber)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Failed replies of the bus batches, and the first one's text.
struct BusFailures {
	size_t count = 0;
	std::string first;
};

// Sends batch copies of request (addressed to the agent) from the bus client
// and waits for every reply. They are sent from inside a loop turn, as the
// server's probe timers send theirs: the batch leaves together.
void runBusBatch(const zt::message& request, size_t batch, BusFailures& failures)
{
	zt::Looper* client = suite.client();
	size_t answered = 0;
	client->post([&] {
		for (size_t i = 0; i < batch; i++)
			client->sendMessage(
				request,
				[&](const zt::message& reply) {
					answered++;
					if (zt::isError(reply) && failures.count++ == 0)
						failures.first = zt::getErrorText(reply);
				},
				20000);
	});
	while (answered < batch && client->step(true)) {
	}
}

zt::message toAgent(zt::message request)
{
	request.insert_vector(zt::SYS_TO, zt::Path{SERVICE_PROBE_AGENT});
	return request;
}

// Batches of range(0) copies of request from the bus client to the probeagent
// program, each batch sent at once and waited for to its last reply.
void runThroughBus(benchmark::State& state, zt::message request)
{
	request = toAgent(std::move(request));
	const size_t batch = size_t(state.range(0));
	size_t probes = 0;
	BusFailures failures;
	ProcessTimes agentBefore = processTimes(agentPid), brokerBefore = processTimes(brokerPid);
	double clientUs = 0;
	for (auto _ : state) {
		double before = threadCpuUs();
		runBusBatch(request, batch, failures);
		probes += batch;
		clientUs += threadCpuUs() - before;
	}
	countProbes(state, probes, failures.count, failures.first);
	double perProbe = probes ? 1.0 / double(probes) : 0;
	ProcessTimes agent = processTimes(agentPid), broker = processTimes(brokerPid);
	state.counters["agent_cpu_us_per_probe"] = (agent.cpuUs - agentBefore.cpuUs) * perProbe;
	state.counters["agent_wait_us_per_probe"] = (agent.waitUs - agentBefore.waitUs) * perProbe;
	state.counters["broker_cpu_us_per_probe"] = (broker.cpuUs - brokerBefore.cpuUs) * perProbe;
	state.counters["client_cpu_us_per_probe"] = clientUs * perProbe;
}

void BM_TcpProbesThroughBus(benchmark::State& state) { runThroughBus(state, probeRequest(AGENT_CMD_TCP)); }
BENCHMARK(BM_TcpProbesThroughBus)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_UdpProbesThroughBus(benchmark::State& state) { runThroughBus(state, probeRequest(AGENT_CMD_UDP)); }
BENCHMARK(BM_UdpProbesThroughBus)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The bus alone: the same round trips to the agent with nothing to probe,
// what a probe through the bus costs before its sockets.
void BM_KeepAlivesThroughBus(benchmark::State& state)
{
	zt::message keepAlive;
	keepAlive.insert(zt::SYS_COMMAND, zt::CMD_KEEPALIVE);
	runThroughBus(state, keepAlive);
}
BENCHMARK(BM_KeepAlivesThroughBus)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

double wallUs()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

double median(std::vector<double> values)
{
	if (values.empty())
		return 0;
	std::sort(values.begin(), values.end());
	size_t mid = values.size() / 2;
	return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Two ways of running a batch of probes side by side: each iteration runs one
// batch of the reference and then one of ours, so that both meet the same
// machine. On a shared machine a rate drifts by a fifth within a minute; the
// ratio of a pair drifts much less. Reported: the median of the pairs' ratios
// (ours / reference) and each side's median rate. A leg runs batch probes and
// returns its failures (the first one's text in *first).
using Leg = std::function<size_t(size_t batch, std::string* first)>;

void runPairs(benchmark::State& state, const Leg& reference, const Leg& ours)
{
	const size_t batch = size_t(state.range(0));
	std::vector<double> referenceRates, ourRates, ratios;
	size_t failures = 0;
	std::string first;
	for (auto _ : state) {
		double start = wallUs();
		failures += reference(batch, &first);
		double middle = wallUs();
		failures += ours(batch, &first);
		double end = wallUs();
		double referenceRate = double(batch) * 1e6 / (middle - start), ourRate = double(batch) * 1e6 / (end - middle);
		referenceRates.push_back(referenceRate);
		ourRates.push_back(ourRate);
		ratios.push_back(ourRate / referenceRate);
	}
	if (failures)
		state.SkipWithError(("probes failed: " + std::to_string(failures) + ", first: " + first).c_str());
	state.counters["reference_per_s"] = median(referenceRates);
	state.counters["ours_per_s"] = median(ourRates);
	state.counters["ours_vs_reference"] = median(ratios);
	state.counters["pairs"] = double(ratios.size());
}

std::unique_ptr<PlainProber> plainProber(int type, long workNs = 0)
{
	bool tcp = type == SOCK_STREAM;
	return std::make_unique<PlainProber>(type, tcp ? responder->tcpPort() : responder->udpPort(),
		tcp ? kTcpSend : kUdpSend, tcp ? kTcpExpect : kUdpExpect, workNs);
}

Leg plainLeg(std::shared_ptr<PlainProber> prober)
{
	return [prober](size_t batch, std::string* first) {
		size_t failed = prober->run(batch);
		if (failed && first->empty())
			*first = "no match (plain prober)";
		return failed;
	};
}

// The plain prober, then the same probes through the bus to the agent.
void busPairs(benchmark::State& state, int type)
{
	zt::message request = toAgent(probeRequest(type == SOCK_STREAM ? AGENT_CMD_TCP : AGENT_CMD_UDP));
	runPairs(state, plainLeg(plainProber(type)), [&](size_t batch, std::string* first) {
		BusFailures failures;
		runBusBatch(request, batch, failures);
		if (failures.count && first->empty())
			*first = failures.first;
		return failures.count;
	});
	state.SetLabel("ours: through the bus to probeagent; reference: the plain prober");
}

// What little work per event costs a loop of this kind: the plain prober,
// then the same with range(1) ns of busy work at each probe's start and at
// each event. The budget of any prober that must stay within a tenth of the
// plain one.
void workPairs(benchmark::State& state, int type)
{
	runPairs(state, plainLeg(plainProber(type)), plainLeg(plainProber(type, long(state.range(1)))));
	// Both sides are the plain prober: "ours" is the one with the work.
	state.SetLabel("ours: the plain prober with " + std::to_string(state.range(1)) +
		" ns of work per event; reference: the plain prober");
}

double pairSeconds() { return bench::smokeRun() ? 0.001 : 3; }

void BM_TcpPairs(benchmark::State& state) { busPairs(state, SOCK_STREAM); }
BENCHMARK(BM_TcpPairs)->Arg(1000)->MinTime(pairSeconds())->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_UdpPairs(benchmark::State& state) { busPairs(state, SOCK_DGRAM); }
BENCHMARK(BM_UdpPairs)->Arg(1000)->MinTime(pairSeconds())->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TcpWorkPairs(benchmark::State& state) { workPairs(state, SOCK_STREAM); }
BENCHMARK(BM_TcpWorkPairs)
	->Args({1000, 250})
	->Args({1000, 1000})
	->MinTime(pairSeconds())
	->UseRealTime()
	->Unit(benchmark::kMillisecond);

void BM_UdpWorkPairs(benchmark::State& state) { workPairs(state, SOCK_DGRAM); }
BENCHMARK(BM_UdpWorkPairs)
	->Args({1000, 250})
	->Args({1000, 1000})
	->MinTime(pairSeconds())
	->UseRealTime()
	->Unit(benchmark::kMillisecond);

class CountingAgent : public ProbeAgent {
public:
	void send(const zt::message& m) override
	{
		replies++;
		if (zt::isError(m) && failures++ == 0)
			firstFailure = zt::getErrorText(m);
	}
	void sendFlat(std::string_view flat) override
	{
		replies++;
		if (view_.open(flat) == zt::ParseError::None && view_.getU32(zt::SYS_ERROR) && failures++ == 0) {
			const zt::FlatView::Field* text = view_.find(zt::SYS_ERROR_TEXT);
			firstFailure = text && text->kind == zt::FieldKind::String ? zt::FlatView::bytesOf(*text) : "";
		}
	}
	size_t replies = 0;
	size_t failures = 0;
	std::string firstFailure;

private:
	zt::FlatView view_;
};

// Batches of range(0) probes handed straight to an agent in this thread, each
// as the frame the broker would deliver (the agent reads it as it comes off
// the bus).
void runInProcess(benchmark::State& state, uint32_t command)
{
	CountingAgent agent;
	agent.startUdpService();
	const size_t batch = size_t(state.range(0));
	zt::message request = probeRequest(command);
	request.insert(zt::SYS_WANTS_REPLY, true);
	request.insert(zt::SYS_REQID, 1u);
	request.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{0x10001});
	request.insert(zt::SYS_PERMISSIONS, zt::PERM_ALL);
	const std::string frame = request.flatten();
	double cpuUs = 0;
	size_t probes = 0;
	for (auto _ : state) {
		double before = threadCpuUs();
		size_t target = agent.replies + batch;
		for (size_t i = 0; i < batch; i++, probes++)
			agent.dispatchFrame(frame);
		while (agent.replies < target)
			agent.step(true);
		cpuUs += threadCpuUs() - before;
	}
	countProbes(state, probes, agent.failures, agent.firstFailure);
	state.counters["agent_cpu_us_per_probe"] = probes ? cpuUs / double(probes) : 0;
}

void BM_TcpProbesInProcess(benchmark::State& state) { runInProcess(state, AGENT_CMD_TCP); }
BENCHMARK(BM_TcpProbesInProcess)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_UdpProbesInProcess(benchmark::State& state) { runInProcess(state, AGENT_CMD_UDP); }
BENCHMARK(BM_UdpProbesInProcess)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// What a probe's pattern costs before matching: compiled for every probe, as
// it once was, or taken from the agent's cache of compiled patterns.
void BM_ExpectPatternCompiled(benchmark::State& state)
{
	std::string error;
	for (auto _ : state)
		benchmark::DoNotOptimize(zt::RegexMatcher::compile(kTcpExpect, &error));
}
BENCHMARK(BM_ExpectPatternCompiled);

void BM_ExpectPatternFromCache(benchmark::State& state)
{
	PatternCache cache;
	std::string error;
	for (auto _ : state)
		benchmark::DoNotOptimize(cache.get(kTcpExpect, &error));
}
BENCHMARK(BM_ExpectPatternFromCache);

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

// The console report, and the pairs it saw (the median of repetitions when
// there are some) for the closing lines. Only paired figures are printed
// there: rates taken minutes apart on a shared machine disagree by more than
// the difference they would show.
class RatioReporter : public benchmark::ConsoleReporter {
public:
	RatioReporter() : ConsoleReporter(benchmark::internal::GetOutputOptions(false)) {}

	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs) {
			bool isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
			auto pairs = run.counters.find("ours_vs_reference");
			if (!run.error_occurred && pairs != run.counters.end() && (run.run_type == Run::RT_Iteration || isMedian))
				pairs_[run.run_name.str()] = {run.counters.at("ours_per_s").value,
					run.counters.at("reference_per_s").value, pairs->second.value, run.counters.at("pairs").value};
		}
	}

	void printRatios() const
	{
		for (const auto& [name, p] : pairs_)
			std::printf("pairs %s: ours %.0f/s, reference %.0f/s, median ratio of %.0f pairs %.2fx\n", name.c_str(),
				p.ours, p.reference, p.count, p.ratio);
	}

private:
	struct Pairs {
		double ours, reference, ratio, count;
	};
	std::map<std::string, Pairs> pairs_;
};

// The agent's command line: PROBEAGENT_BIN, or the words of the environment's
// PROBEAGENT_BENCH_AGENT (another build of the agent, or the agent under a
// profiler such as "valgrind --tool=callgrind .../probeagent"), so that two
// builds of the agent meet the same client and peers.
std::vector<std::string> agentCommand()
{
	return bench::BenchProcesses::commandFromEnv("PROBEAGENT_BENCH_AGENT", PROBEAGENT_BIN);
}

// The broker, then the agent once the broker takes connections, then a
// first probe answered.
bool startBusPeers()
{
	if (!suite.makeRoot("/tmp/wardex-probeagent-bench-XXXXXX"))
		return false;
	brokerPid = suite.spawn({COURIERD_BIN});
	if (brokerPid <= 0 || !suite.connectClient())
		return false;
	agentPid = suite.spawn(agentCommand());
	zt::message probe = probeRequest(AGENT_CMD_TCP);
	probe.insert_vector(zt::SYS_TO, zt::Path{SERVICE_PROBE_AGENT});
	return agentPid > 0 && suite.waitAnswered(probe);
}

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	// The flags first: --help ends the program before anything is started.
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	raiseOpenFileLimit();
	Responder peers;
	responder = &peers;
	if (!startBusPeers()) {
		std::fprintf(stderr, "probeagent_bench: could not start courierd and probeagent\n");
		suite.stopAll();
		return 1;
	}
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.printRatios();
	benchmark::Shutdown();
	suite.stopAll();
	return 0;
}
