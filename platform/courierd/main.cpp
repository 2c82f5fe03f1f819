// courierd: the bus broker program. Everything but the command line and the
// signals lives in Broker.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "platform/courierd/broker.h"

namespace {

// The stream also selects the exit status: asked-for help on stdout gives 0, a command line error
// on stderr gives 2.
int usage(FILE* out)
{
	std::fprintf(out,
		"usage: courierd [--socket PATH] [--max-connections N] [--hello-timeout SECONDS]\n"
		"                [--max-buffered MIB] [--max-waiting MIB]\n"
		"  The bus broker. Listens on PATH, by default run/courier.sock under the\n"
		"  platform root ($ZT_ROOT); SIGTERM or SIGINT end it.\n"
		"  --socket PATH           the socket to listen on\n"
		"  --max-connections N     open connections per user (default 256); root and\n"
		"                          the broker's own user are not bounded\n"
		"  --hello-timeout SECONDS a connection that has not said hello by then is\n"
		"                          closed (default 5)\n"
		"  --max-buffered MIB      bytes held for all connections together, partial\n"
		"                          frames in and queues out (default 256); past it the\n"
		"                          user who holds the most loses its largest connection\n"
		"  --max-waiting MIB       replies and notifications left unread by one user's\n"
		"                          client connections together (default 16); past half\n"
		"                          of it they are not read and notifications to them\n"
		"                          are dropped (each told how many once it reads), past\n"
		"                          all of it the one with the most unread is dropped\n"
		"  --help                  this text\n");
	return out == stdout ? 0 : 2;
}

// A whole decimal word within 1..max.
std::optional<uint64_t> positive(const char* word, uint64_t max)
{
	uint64_t value = 0;
	const char* end = word + std::strlen(word);
	auto [stop, ec] = std::from_chars(word, end, value);
	// Requiring stop to reach end rejects "5s", which from_chars alone would take as 5. An empty
	// word, a sign or a number too large for 64 bits already sets ec.
	if (ec != std::errc() || stop != end || value == 0 || value > max)
		return std::nullopt;
	return value;
}

}  // namespace

int main(int argc, char** argv)
{
	zt::setLogProgram("courierd");
	courierd::BrokerOptions options;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (arg == "--help" || arg == "-h")
			return usage(stdout);
		// Names are checked before values, so an unknown option is reported as such even when it
		// is the last word.
		if (arg != "--socket" && arg != "--max-connections" && arg != "--hello-timeout" && arg != "--max-buffered" &&
			arg != "--max-waiting") {
			std::fprintf(stderr, "courierd: unknown option %s\n", arg.c_str());
			return usage(stderr);
		}
		if (i + 1 >= argc) {
			std::fprintf(stderr, "courierd: missing value after %s\n", arg.c_str());
			return usage(stderr);
		}
		const char* value = argv[++i];
		std::optional<uint64_t> number;
		// A number that fails to parse makes its condition false, and as no later name matches,
		// the chain ends in the error branch. The limits passed to positive keep the conversions
		// in range: at most 3600 * 1000 milliseconds, or 2^20 MiB shifted to 2^40 bytes.
		if (arg == "--socket")
			options.socketPath = value;
		else if (arg == "--max-connections" && (number = positive(value, 1u << 20)))
			options.maxConnectionsPerUser = *number;
		else if (arg == "--hello-timeout" && (number = positive(value, 3600)))
			options.helloTimeoutMs = *number * 1000;
		else if (arg == "--max-buffered" && (number = positive(value, 1u << 20)))
			options.maxBuffered = *number << 20;
		else if (arg == "--max-waiting" && (number = positive(value, 1u << 20)))
			options.maxWaitingPerUser = *number << 20;
		else {
			std::fprintf(stderr, "courierd: %s wants a whole number above 0, not \"%s\"\n", arg.c_str(), value);
			return usage(stderr);
		}
	}

	// A peer that vanishes must cost its connection, not the broker.
	std::signal(SIGPIPE, SIG_IGN);
	// Blocked before the broker starts, so a signal that comes before addSignal stays pending
	// instead of ending the process with the socket file left behind.
	zt::ThinRunner::blockSignals({SIGTERM, SIGINT});
	zt::ThinRunner runner;
	// Declared after runner, so it is destroyed first: its destructor calls stop() while the
	// runner it works on still exists.
	courierd::Broker broker(runner, options);
	std::string error;
	if (!broker.start(error)) {
		zt::logError({}, error);
		return 1;
	}
	// The handler only ends the loop; connections are closed by stop() below, outside the runner's
	// callbacks.
	for (int signo : {SIGTERM, SIGINT})
		runner.addSignal(signo, [&runner](int) { runner.leave(); });
	zt::logInfo({}, "listening on " + broker.socketPath());

	while (runner.step(true)) {
	}
	broker.stop();
	return 0;
}
