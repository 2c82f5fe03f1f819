// The syslog listener under a flood: 50 rules (49 passthrough rules whose
// patterns search the whole text and miss, then one that accepts and
// forwards to a collector through the probe agent) against 4 KB datagrams,
// sent from a thread of their own to the listener of a running server's real
// maps, as fast as the socket takes them, bounded in count and in time. Two
// ways in the same run:
//  - BM_SyslogListener: the server's listener, rules and notification;
//  - BM_PlainSyslogLoop: the reference, a plain recvfrom loop that builds the
//    same text and runs the same 50 patterns, compiled once by the C library.
// Reports datagrams per second handled while the flood lasted (the time runs
// to the last arrival) and the share the kernel dropped because the reader
// fell behind.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <regex.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/schema/rule_types.h"
#include "bench/bench_server.h"
#include "bench/run_size.h"
#include "server/app/app.h"
#include "server/core/server.h"
#include "server/rules/notification_rules.h"
#include "server/rules/stats_sampler.h"
#include "server/syslog/syslog_listener.h"
#include "server/syslog/syslog_matching.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kRuleCount = 50;
constexpr size_t kDatagramBytes = 4096;
constexpr uint32_t kNotificationsMap = 24, kSyslogRulesMap = 67;
constexpr uint32_t kForwardKind = 2;  // a syslog datagram through the probe agent
// How long the reader waits for more once the flood has ended.
constexpr auto kQuietEnd = 50ms;

char benchRoot[] = "/tmp/wardex-syslog-bench.XXXXXX";

// The flood outpaces any reader: the reader is busy for the whole flood.
size_t floodCount() { return bench::smokeRun() ? 2000 : 400000; }
std::chrono::milliseconds floodTime() { return bench::smokeRun() ? 100ms : 1000ms; }

std::string datagram()
{
	std::string text = "<13>Dec 14 20:00:00 gateway kernel: link eth0 is up ";
	while (text.size() < kDatagramBytes)
		text += "filler text of a long message ";
	text.resize(kDatagramBytes);
	return text;
}

// Rule i's pattern: searched through the text, found nowhere.
std::string rulePattern(uint32_t i) { return "never-seen-" + std::to_string(i) + "[a-z]+"; }

// count datagrams to 127.0.0.1:port from a thread of its own; stops early after floodTime.
class Flood {
public:
	Flood(uint16_t port) : thread_([this, port] { run(port); }) {}
	~Flood() { thread_.join(); }
	bool done() const { return done_; }
	size_t sent() const { return sent_; }

private:
	void run(uint16_t port)
	{
		int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in to{};
		to.sin_family = AF_INET;
		to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		to.sin_port = htons(port);
		std::string text = datagram();
		auto until = std::chrono::steady_clock::now() + floodTime();
		for (size_t i = 0; i < floodCount() && std::chrono::steady_clock::now() < until; i++)
			if (::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0)
				sent_++;
		::close(fd);
		done_ = true;
	}

	std::atomic<bool> done_{false};
	std::atomic<size_t> sent_{0};
	std::thread thread_;
};

// Runs serve() until the flood has ended and nothing came for kQuietEnd;
// received() tells how many datagrams arrived so far. The seconds from the
// start to the last arrival.
template <class Serve, class Received>
double drain(const Flood& flood, Serve serve, Received received)
{
	auto start = std::chrono::steady_clock::now();
	size_t last = received();
	auto lastArrival = start;
	while (true) {
		serve();
		size_t now = received();
		if (now != last) {
			last = now;
			lastArrival = std::chrono::steady_clock::now();
		} else if (flood.done() && std::chrono::steady_clock::now() - lastArrival > kQuietEnd) {
			return std::chrono::duration<double>(lastArrival - start).count();
		}
	}
}

void report(benchmark::State& state, size_t sent, size_t handled)
{
	state.counters["datagrams/s"] = benchmark::Counter(double(handled), benchmark::Counter::kIsRate);
	state.counters["dropped_pct"] = sent ? 100.0 * double(sent - handled) / double(sent) : 0;
	state.SetItemsProcessed(int64_t(handled));
}

uint16_t boundPort(int fd)
{
	sockaddr_in a{};
	socklen_t size = sizeof a;
	::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
	return ntohs(a.sin_port);
}

void BM_SyslogListener(benchmark::State& state)
{
	makeBenchRoot(benchRoot);
	HeldRequests hooks;
	QuietLooper looper;
	App app(looper);
	startEnabled(app, &hooks);
	AMsgMap* rules = app.server()->findMap(kSyslogRulesMap);
	while (BaseObject* rule = rules->next(nullptr))
		rules->removeObj(rule);
	Notification forward;
	forward.name = "to the collector";
	forward.typeID = kForwardKind;
	forward.syslogServer = htonl(INADDR_LOOPBACK);
	uint32_t forwardId = addObject(looper, kNotificationsMap, forward);
	for (uint32_t i = 0; i < kRuleCount; i++) {
		SyslogRule r;
		bool last = i + 1 == kRuleCount;
		r.action = last ? 0 : 1;  // accept : passthrough
		r.notifyID = forwardId;
		r.regexpSet = !last;
		r.regexp = rulePattern(i);
		addObject(looper, kSyslogRulesMap, r);
	}
	auto* syslog = static_cast<SrvSyslogRules*>(rules);
	syslog->followSettings(true, 0);  // any free port
	uint16_t port = syslogListener(*syslog)->localPort();

	size_t sent = 0, handled = 0;
	for (auto _ : state) {
		uint64_t before = serverTraffic()[kReceivedBytesCounter];
		auto received = [&] { return size_t((serverTraffic()[kReceivedBytesCounter] - before) / kDatagramBytes); };
		Flood flood(port);
		state.SetIterationTime(drain(
			flood, [&] { app.step(false); }, received));
		sent += flood.sent();
		handled += received();
	}
	report(state, sent, handled);
	state.SetLabel("vs BM_PlainSyslogLoop");
	app.finish();
}
BENCHMARK(BM_SyslogListener)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_PlainSyslogLoop(benchmark::State& state)
{
	std::vector<regex_t> patterns(kRuleCount - 1);
	for (uint32_t i = 0; i + 1 < kRuleCount; i++)
		regcomp(&patterns[i], rulePattern(i).c_str(), REG_EXTENDED | REG_NOSUB);
	int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
	sockaddr_in local{};
	local.sin_family = AF_INET;
	local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
	uint16_t port = boundPort(fd);

	size_t sent = 0, handled = 0, matched = 0;
	for (auto _ : state) {
		size_t received = 0;
		Flood flood(port);
		char buffer[kDatagramBytes];
		double seconds = drain(
			flood,
			[&] {
				sockaddr_in from{};
				socklen_t size = sizeof from;
				ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
				if (got <= 0)
					return;
				received++;
				std::string text = syslogText(from.sin_addr.s_addr, std::string_view(buffer, size_t(got)));
				for (regex_t& pattern : patterns)
					matched += regexec(&pattern, text.c_str(), 0, nullptr, 0) == 0;
			},
			[&] { return received; });
		state.SetIterationTime(seconds);
		sent += flood.sent();
		handled += received;
	}
	benchmark::DoNotOptimize(matched);
	report(state, sent, handled);
	::close(fd);
	for (regex_t& pattern : patterns)
		regfree(&pattern);
}
BENCHMARK(BM_PlainSyslogLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
