// courierd: the bus broker program. Everything but the command line and the
// signals lives in Broker.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/courier/runner.h"
#include "platform/courierd/broker.h"

namespace {

int usage(FILE* out)
{
	std::fprintf(out,
		"usage: courierd [--socket PATH]\n"
		"  The bus broker. Listens on PATH, by default run/courier.sock under the\n"
		"  platform root ($ZT_ROOT); SIGTERM or SIGINT end it.\n");
	return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv)
{
	courierd::BrokerOptions options;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (arg == "--socket" && i + 1 < argc)
			options.socketPath = argv[++i];
		else if (arg == "--help" || arg == "-h")
			return usage(stdout);
		else
			return usage(stderr);
	}

	// A peer that vanishes must cost its connection, not the broker.
	std::signal(SIGPIPE, SIG_IGN);
	zt::ThinRunner::blockSignals({SIGTERM, SIGINT});
	zt::ThinRunner runner;
	courierd::Broker broker(runner, options);
	std::string error;
	if (!broker.start(error)) {
		std::fprintf(stderr, "courierd: %s\n", error.c_str());
		return 1;
	}
	for (int signo : {SIGTERM, SIGINT})
		runner.addSignal(signo, [&runner](int) { runner.leave(); });
	std::printf("courierd: listening on %s\n", broker.socketPath().c_str());
	std::fflush(stdout);

	while (runner.step(true)) {
	}
	broker.stop();
	return 0;
}
