// The syslog listener under a flood: 50 rules (49 passthrough rules with
// patterns in the shape of "sshd.*Failed password", then one that accepts
// and forwards to a collector through the probe agent) against 4 KB
// datagrams, sent from a thread of their own to a real socket on loopback
// as fast as the socket takes them, bounded in count and in time. Two
// kinds of text, each a row of every receiver:
//  - plain (/0): a kernel line that holds none of the rules' literals;
//  - literals (/1): an sshd line that holds every rule's literal
//    ("Failed password for ") but matches none, so that the patterns must be
//    searched through the text, not only their literal.
// The receivers, by turns in the same run (each iteration floods ours, then
// each reference):
//  - BM_SyslogListener: the server's listener, rules and notification, the
//    server's loop in this thread (the forward request is built, not sent);
//  - BM_SyslogServer: the real programs (courierd, talmord, probeagent,
//    wardex) on a platform root of their own, the rules added over the bus,
//    the listener on 127.0.0.1; a datagram counts once the probe agent has
//    forwarded it to the benchmark's collector socket. Its CPU is wardex's;
//    the probe agent's is reported beside it;
//  - BM_PythonSyslogReceiver: a plain Python receiver
//    (bench/syslog_receiver.py on a loopback high port of its own) that
//    builds the same text and searches it with the same 49 patterns,
//    compiled once by Python's re, a matcher other than ours;
//  - BM_RsyslogReceiver: rsyslogd, started here with a configuration of its
//    own (bench/rsyslog_reference.h): the same 49 patterns as POSIX extended
//    regex filters on the raw message, then a last rule that takes every
//    message. Every action writes one byte through omfile's buffered writer,
//    the cheapest action rsyslog has that still lets us count what went
//    through; ours at that point only builds the forward request.
// Reports datagrams per second handled while the flood lasted (the time runs
// to the last arrival: the flood's length, reported as fixed_run_s, and the
// drain of what the receiver still held; no speed of its own), the
// receiver's CPU per datagram handled (our loop's thread; every thread of
// wardex, of the Python process and of rsyslogd) and the share the kernel
// dropped because the receiver fell behind.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/schema/rule_types.h"
#include "bench/bench_processes.h"
#include "bench/bench_server.h"
#include "bench/child_process.h"
#include "bench/live_requests.h"
#include "bench/process_usage.h"
#include "bench/rsyslog_reference.h"
#include "bench/run_size.h"
#include "bench/udp_collector.h"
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
constexpr uint32_t kNotificationsMap = 24, kSyslogRulesMap = 67, kConfigurationsMap = 3, kSettingsMap = 100;
constexpr uint32_t kForwardKind = 2;  // a syslog datagram through the probe agent
constexpr int kFloods = 3;
// How long a receiver is waited for once the flood has ended and nothing more came.
constexpr auto kQuietEnd = 50ms;

// The kinds of text, the benchmarks' argument.
constexpr int kPlain = 0, kLiterals = 1, kKinds = 2;

char benchRoot[] = "/tmp/wardex-syslog-bench.XXXXXX";

// The flood outpaces any reader: the reader is busy for the whole flood.
size_t floodCount() { return bench::smokeRun() ? 2000 : 400000; }
std::chrono::milliseconds floodTime() { return bench::smokeRun() ? 100ms : 1000ms; }

std::string datagram(int kind)
{
	std::string text = kind == kLiterals
		? "<38>Dec 14 20:00:00 gateway sshd[812]: Failed password for root from 192.0.2.7 port 52114 ssh2 "
		: "<13>Dec 14 20:00:00 gateway kernel: link eth0 is up ";
	while (text.size() < kDatagramBytes)
		text += "filler text of a long message ";
	text.resize(kDatagramBytes);
	return text;
}

// Rule i's pattern: one rule per watched network, as an administrator writes
// them. Its literal "Failed password for " is in the literals text, the
// network is not; the plain text has neither.
std::string rulePattern(uint32_t i)
{
	return "sshd.*Failed password for [a-z]+ from 10\\.0\\." + std::to_string(i) + "\\.";
}
// Rule 0's pattern finds this, the others do not: rsyslogd is checked with it.
constexpr const char* kFirstRuleMatch = "sshd: Failed password for bench from 10.0.0.9";

// count datagrams of text to 127.0.0.1:port from a thread of its own; stops early
// after floodTime. done runs on that thread once the last is sent.
class Flood {
public:
	Flood(uint16_t port, std::string text, std::function<void()> done = {})
		: text_(std::move(text)), done_(std::move(done)), thread_([this, port] { run(port); })
	{
	}
	~Flood() { thread_.join(); }
	bool done() const { return finished_; }
	size_t sent() const { return sent_; }
	// How long the sending took; read once done().
	double seconds() const { return seconds_; }

private:
	void run(uint16_t port)
	{
		int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in to{};
		to.sin_family = AF_INET;
		to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		to.sin_port = htons(port);
		const std::string& text = text_;
		auto start = std::chrono::steady_clock::now(), until = start + floodTime();
		for (size_t i = 0; i < floodCount() && std::chrono::steady_clock::now() < until; i++)
			if (::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0)
				sent_++;
		::close(fd);
		seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		finished_ = true;
		if (done_)
			done_();
	}

	std::string text_;
	std::function<void()> done_;
	std::atomic<bool> finished_{false};
	std::atomic<size_t> sent_{0};
	double seconds_ = 0;
	std::thread thread_;
};

// One flood at one receiver, measured to its last arrival.
struct FloodRun {
	double seconds = 0;
	double floodSeconds = 0;  // the sending alone
	size_t sent = 0, handled = 0;
	double cpuSeconds = 0;  // the receiver's
};

// Serves until the flood has ended, the receiver has caught up and nothing
// came for kQuietEnd. serve(finished) waits for the receiver's next work
// (without spinning); received() tells how many datagrams arrived so far;
// cpu() the receiver's CPU seconds so far; caughtUp(), asked once the flood
// has ended, whether a receiver with a queue of its own has worked through
// it (none: the socket is its only queue). Times and CPU run to the last
// arrival.
FloodRun drain(const Flood& flood, const std::function<void(bool finished)>& serve,
	const std::function<size_t()>& received, const std::function<double()>& cpu,
	const std::function<bool()>& caughtUp = {})
{
	auto start = std::chrono::steady_clock::now();
	double cpuStart = cpu();
	FloodRun run;
	auto lastArrival = start;
	double cpuAtLast = cpuStart;
	bool caught = !caughtUp;
	while (true) {
		bool finished = flood.done();
		serve(finished);
		size_t now = received();
		if (now != run.handled) {
			run.handled = now;
			lastArrival = std::chrono::steady_clock::now();
			cpuAtLast = cpu();
		} else if (finished) {
			if (!caught)
				caught = caughtUp();
			if (caught && std::chrono::steady_clock::now() - lastArrival > kQuietEnd)
				break;
		}
	}
	run.seconds = std::chrono::duration<double>(lastArrival - start).count();
	run.cpuSeconds = cpuAtLast - cpuStart;
	run.sent = flood.sent();
	run.floodSeconds = flood.seconds();
	return run;
}

void report(benchmark::State& state, const std::vector<FloodRun>& runs)
{
	FloodRun sum;
	for (const FloodRun& r : runs) {
		sum.seconds += r.seconds;
		sum.sent += r.sent;
		sum.handled += r.handled;
		sum.cpuSeconds += r.cpuSeconds;
		sum.floodSeconds += r.floodSeconds;
	}
	state.counters["datagrams_per_s"] = sum.seconds > 0 ? double(sum.handled) / sum.seconds : 0;
	state.counters["cpu_us_per_datagram"] = sum.handled ? sum.cpuSeconds * 1e6 / double(sum.handled) : 0;
	state.counters["dropped_pct"] = sum.sent ? 100.0 * double(sum.sent - sum.handled) / double(sum.sent) : 0;
	// The time is the flood's, set by its bounds, plus the drain of what the
	// receiver holds: the rate tells the receiver's speed, the time does not.
	state.counters["fixed_run_s"] = runs.empty() ? 0 : sum.floodSeconds / double(runs.size());
	state.SetItemsProcessed(int64_t(sum.handled));
}

// The patterns of the passthrough rules, which the references search too.
std::vector<std::string> passthroughPatterns()
{
	std::vector<std::string> patterns;
	for (uint32_t i = 0; i + 1 < kRuleCount; i++)
		patterns.push_back(rulePattern(i));
	return patterns;
}

// The Python reference receiver, started once for the whole run.
class PythonReceiver {
public:
	bool start()
	{
		int out[2];
		if (::pipe(out) != 0)
			return false;
		std::vector<std::string> args{"python3", WARDEX_SOURCE_DIR "/bench/syslog_receiver.py"};
		for (const std::string& pattern : passthroughPatterns())
			args.push_back(pattern);
		pid_ = bench::forkChild();
		if (pid_ == 0) {
			::dup2(out[1], 1);
			std::vector<char*> argv;
			for (std::string& a : args)
				argv.push_back(a.data());
			argv.push_back(nullptr);
			::execvp(argv[0], argv.data());
			_exit(127);
		}
		::close(out[1]);
		std::string line;
		char c;
		while (::read(out[0], &c, 1) == 1 && c != '\n')
			line += c;
		::close(out[0]);
		unsigned data = 0, questions = 0;
		if (pid_ <= 0 || std::sscanf(line.c_str(), "%u %u", &data, &questions) != 2)
			return false;
		dataPort_ = uint16_t(data);
		questionPort_ = uint16_t(questions);
		asker_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		return asker_ >= 0;
	}
	~PythonReceiver()
	{
		if (asker_ >= 0) {
			ask("quit");
			::close(asker_);
		}
		if (pid_ > 0) {
			::kill(pid_, SIGTERM);
			::waitpid(pid_, nullptr, 0);
		}
	}
	bool running() const { return asker_ >= 0; }
	uint16_t port() const { return dataPort_; }
	// Datagrams handled so far, as the receiver answers.
	size_t handled()
	{
		std::string answer = ask("count");
		unsigned long count = 0;
		std::sscanf(answer.c_str(), "%lu", &count);
		return count;
	}
	double cpuSeconds() const { return bench::threadsCpuSeconds(pid_); }
	// It reads straight from its socket: nothing is queued beyond it.
	bool caughtUp() const { return true; }

private:
	std::string ask(const char* question)
	{
		sockaddr_in to{};
		to.sin_family = AF_INET;
		to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		to.sin_port = htons(questionPort_);
		::sendto(asker_, question, std::strlen(question), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
		pollfd p{asker_, POLLIN, 0};
		char buffer[64];
		if (std::string(question) == "quit" || ::poll(&p, 1, 2000) != 1)
			return {};
		ssize_t got = ::recv(asker_, buffer, sizeof buffer, 0);
		return got > 0 ? std::string(buffer, size_t(got)) : std::string();
	}

	pid_t pid_ = -1;
	int asker_ = -1;
	uint16_t dataPort_ = 0, questionPort_ = 0;
};

PythonReceiver* python = nullptr;
RsyslogReference* rsyslog = nullptr;
// The references' floods taken by turns with ours, per kind of text, for their benchmarks to report.
std::vector<FloodRun> pythonFloods[kKinds], rsyslogFloods[kKinds];

// One flood at a reference; what it handled counted from before the flood
// (its count runs on over the whole run).
template <class Receiver>
FloodRun floodReference(Receiver& receiver, int kind)
{
	size_t before = receiver.handled();
	auto received = [&] {
		size_t now = receiver.handled();
		return now > before ? now - before : 0;
	};
	Flood flood(receiver.port(), datagram(kind));
	return drain(
		flood, [](bool) { std::this_thread::sleep_for(2ms); }, received, [&] { return receiver.cpuSeconds(); },
		[&] { return receiver.caughtUp(); });
}

// The rules as a client adds them: 49 passthrough rules, then one that
// accepts; all run the forward notification.
template <class Add>
void addRules(uint32_t forwardId, const Add& add)
{
	for (uint32_t i = 0; i < kRuleCount; i++) {
		SyslogRule r;
		bool last = i + 1 == kRuleCount;
		r.action = last ? 0 : 1;  // accept : passthrough
		r.notifyID = forwardId;
		r.regexpSet = !last;
		r.regexp = last ? "" : rulePattern(i);
		add(r);
	}
}

Notification forwardNotification(uint16_t port)
{
	Notification forward;
	forward.name = "to the collector";
	forward.typeID = kForwardKind;
	forward.syslogServer = htonl(INADDR_LOOPBACK);
	forward.syslogPort = port;
	return forward;
}

// Every receiver's rows: one per kind of text, each of kFloods floods.
void byKindOfText(benchmark::internal::Benchmark* b)
{
	b->ArgName("literals")
		->Arg(kPlain)
		->Arg(kLiterals)
		->Unit(benchmark::kMillisecond)
		->Iterations(kFloods)
		->UseManualTime();
}

// The server in this process, made once for both kinds of text.
struct InProcess {
	HeldRequests hooks;
	QuietLooper looper;
	App app{looper};
	uint16_t port = 0;

	InProcess()
	{
		makeBenchRoot(benchRoot);
		startEnabled(app, &hooks);
		AMsgMap* rules = app.server()->findMap(kSyslogRulesMap);
		while (BaseObject* rule = rules->next(nullptr))
			rules->removeObj(rule);
		Notification forward = forwardNotification(514);
		uint32_t forwardId = addObject(looper, kNotificationsMap, forward);
		addRules(forwardId, [&](SyslogRule& r) { addObject(looper, kSyslogRulesMap, r); });
		auto* syslog = static_cast<SrvSyslogRules*>(rules);
		syslog->followSettings(true, 0);  // any free port
		port = syslogListener(*syslog)->localPort();
	}
};
InProcess* inProcess = nullptr;

void BM_SyslogListener(benchmark::State& state)
{
	int kind = int(state.range(0));
	if (!inProcess)
		inProcess = new InProcess;
	InProcess& in = *inProcess;
	std::vector<FloodRun> ours;
	for (auto _ : state) {
		const TrafficCounters& traffic = in.app.server()->traffic();
		uint64_t before = traffic.values()[kReceivedBytesCounter];
		auto received = [&] { return size_t((traffic.values()[kReceivedBytesCounter] - before) / kDatagramBytes); };
		// The loop waits for its sockets; the flood's end wakes it once.
		Flood flood(in.port, datagram(kind), [&in] { in.looper.post([] {}); });
		FloodRun run = drain(
			flood,
			[&](bool finished) {
				in.app.step(!finished);
				if (finished)
					std::this_thread::sleep_for(1ms);
			},
			received, threadCpuSeconds);
		state.SetIterationTime(run.seconds);
		ours.push_back(run);
		if (python->running())
			pythonFloods[kind].push_back(floodReference(*python, kind));
		if (rsyslog->running())
			rsyslogFloods[kind].push_back(floodReference(*rsyslog, kind));
	}
	report(state, ours);
	// The references' rows of the same kind of text.
	std::string arg = "/literals:" + std::to_string(kind);
	state.SetLabel("vs BM_PythonSyslogReceiver" + arg + ",BM_RsyslogReceiver" + arg);
}
BENCHMARK(BM_SyslogListener)->Apply(byKindOfText);

// The real programs, started once for both kinds of text.
class RealServer {
public:
	bool start(std::string* error)
	{
		if (!suite_.makeRoot("/tmp/wardex-syslog-live-XXXXXX") || !suite_.startBroker())
			return fail(error, "no broker");
		std::system(("bash " WARDEX_SOURCE_DIR "/scripts/install_files.sh '" + suite_.root() + "' >/dev/null").c_str());
		suite_.spawn({TALMORD_BIN}, suite_.root() + "/talmord.log");
		probeagent_ = suite_.spawn({PROBEAGENT_BIN}, suite_.root() + "/probeagent.log");
		wardex_ = suite_.spawn({WARDEX_BIN, "--syslog-address", "127.0.0.1"}, suite_.root() + "/wardex.log");
		client_ = suite_.connectClient();
		zt::message on;
		on.insert(1, true);
		on.insert(2, std::string("data"));
		if (!client_ || !suite_.waitAnswered(bench::serverRequest(kSettingsMap, 0xfe000e, on)) || !waitRunning())
			return fail(error, "wardex did not start (" + suite_.root() + "/wardex.log)");
		if (!collector_.open())
			return fail(error, "no collector socket");
		return configure(error);
	}
	~RealServer() { suite_.stopAll(); }

	uint16_t port() const { return port_; }
	size_t handled() const { return collector_.count(); }
	double cpuSeconds() const { return bench::threadsCpuSeconds(wardex_); }
	double forwardCpuSeconds() const { return bench::threadsCpuSeconds(probeagent_); }

private:
	static bool fail(std::string* error, const std::string& why)
	{
		*error = why;
		return false;
	}

	bool waitRunning()
	{
		for (int tries = 0; tries < 300; tries++) {
			zt::message reply = client_->exchange(bench::serverRequest(kSettingsMap, 0xfe000d), 2000);
			if (reply.get<std::string>(3) == "running")
				return true;
			std::this_thread::sleep_for(100ms);
		}
		return false;
	}

	uint32_t add(uint32_t map, BaseObject& object) { return bench::addObject(*client_, map, object); }

	bool configure(std::string* error)
	{
		// The default rule goes: every datagram is to meet the 50 rules.
		zt::message all = client_->exchange(bench::serverRequest(kSyslogRulesMap, zt::CMD_GETALL), 5000);
		for (const zt::message& item : all.get<std::vector<zt::message>>(zt::OBJ_ITEMS)) {
			zt::message which;
			which.insert(zt::OBJ_ID, item.get<uint32_t>(zt::OBJ_ID));
			client_->exchange(bench::serverRequest(kSyslogRulesMap, zt::CMD_REMOVEOBJ, which), 5000);
		}
		Notification forward = forwardNotification(collector_.port());
		uint32_t forwardId = add(kNotificationsMap, forward);
		bool added = forwardId != BADID;
		addRules(forwardId, [&](SyslogRule& r) { added = added && add(kSyslogRulesMap, r) != BADID; });
		if (!added)
			return fail(error, "wardex refused a rule");
		port_ = bench::freeLoopbackUdpPort();
		zt::message config = client_->exchange(bench::serverRequest(kConfigurationsMap, zt::CMD_GETALL), 5000);
		std::vector<zt::message> items = config.get<std::vector<zt::message>>(zt::OBJ_ITEMS);
		if (items.empty() || port_ == 0)
			return fail(error, "no configuration to switch the listener on");
		zt::message set;
		set.insert(zt::OBJ_ID, items[0].get<uint32_t>(zt::OBJ_ID));
		set.insert(kSyslogEnabledField, true);
		set.insert(kSyslogPortField, uint32_t(port_));
		if (zt::isError(client_->exchange(bench::serverRequest(kConfigurationsMap, zt::CMD_SETOBJ, set), 5000)))
			return fail(error, "wardex refused the syslog settings");
		return true;
	}

	static constexpr uint32_t kSyslogEnabledField = 0x100fb2, kSyslogPortField = 0x100fb3;
	bench::BenchProcesses suite_;
	zt::Looper* client_ = nullptr;
	pid_t wardex_ = -1, probeagent_ = -1;
	uint16_t port_ = 0;
	bench::UdpCollector collector_;
};
RealServer* realServer = nullptr;
std::string realServerError;

void BM_SyslogServer(benchmark::State& state)
{
	int kind = int(state.range(0));
	if (!realServer) {
		realServer = new RealServer;
		if (!realServer->start(&realServerError))
			realServerError = realServerError.empty() ? "the suite did not start" : realServerError;
	}
	if (!realServerError.empty()) {
		state.SkipWithError(realServerError.c_str());
		return;
	}
	RealServer& server = *realServer;
	std::vector<FloodRun> ours;
	double forwardCpu = 0;
	for (auto _ : state) {
		size_t before = server.handled();
		double forwardBefore = server.forwardCpuSeconds();
		Flood flood(server.port(), datagram(kind));
		FloodRun run = drain(
			flood, [](bool) { std::this_thread::sleep_for(2ms); }, [&] { return server.handled() - before; },
			[&] { return server.cpuSeconds(); });
		forwardCpu += server.forwardCpuSeconds() - forwardBefore;
		state.SetIterationTime(run.seconds);
		ours.push_back(run);
	}
	report(state, ours);
	size_t handled = 0;
	for (const FloodRun& r : ours)
		handled += r.handled;
	state.counters["probeagent_cpu_us_per_datagram"] = handled ? forwardCpu * 1e6 / double(handled) : 0;
	// The references ran by turns with the listener; the same texts make them
	// the server's references too.
	std::string arg = "/literals:" + std::to_string(kind);
	state.SetLabel("vs BM_PythonSyslogReceiver" + arg + ",BM_RsyslogReceiver" + arg);
}
BENCHMARK(BM_SyslogServer)->Apply(byKindOfText);

// A reference's floods measured by turns with BM_SyslogListener's; its own
// when that did not run.
template <class Receiver>
void reportReference(benchmark::State& state, Receiver& receiver, const std::vector<FloodRun> byTurns[])
{
	int kind = int(state.range(0));
	std::vector<FloodRun> runs;
	for (auto _ : state) {
		FloodRun run = runs.size() < byTurns[kind].size() ? byTurns[kind][runs.size()] : floodReference(receiver, kind);
		state.SetIterationTime(run.seconds);
		runs.push_back(run);
	}
	report(state, runs);
}

void BM_PythonSyslogReceiver(benchmark::State& state)
{
	if (!python->running()) {
		state.SkipWithError("python3 could not start bench/syslog_receiver.py");
		return;
	}
	reportReference(state, *python, pythonFloods);
	state.SetLabel("python3 re, measured by turns with BM_SyslogListener");
}
BENCHMARK(BM_PythonSyslogReceiver)->Apply(byKindOfText);

void BM_RsyslogReceiver(benchmark::State& state)
{
	if (!rsyslog->running()) {
		state.SkipWithError(rsyslog->error().c_str());
		return;
	}
	reportReference(state, *rsyslog, rsyslogFloods);
	state.SetLabel("rsyslogd ereregex filters, measured by turns with BM_SyslogListener");
}
BENCHMARK(BM_RsyslogReceiver)->Apply(byKindOfText);

}  // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	PythonReceiver receiver;
	if (!receiver.start())
		std::fprintf(stderr, "syslog_bench: the Python receiver did not start\n");
	python = &receiver;
	RsyslogReference reference;
	if (!reference.start(passthroughPatterns(), kFirstRuleMatch))
		std::fprintf(stderr, "syslog_bench: %s\n", reference.error().c_str());
	rsyslog = &reference;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	if (inProcess)
		inProcess->app.finish();
	delete realServer;
	return 0;
}
