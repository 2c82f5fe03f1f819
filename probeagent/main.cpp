// probeagent: the daemon on the bus at [104] that runs TCP, UDP and NETBIOS
// probes and sends UDP datagrams for the monitoring server.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "platform/courier/bus_return.h"
#include "platform/courier/lstream.h"
#include "platform/wire/probe_agent_wire.h"
#include "probeagent/probe_agent.h"

namespace {

const char* kUsage = "usage: probeagent [--allow LIST]\n"
					 "\n"
					 "Serves probe commands on the bus at [104] (the broker's socket\n"
					 "$ZT_ROOT/run/courier.sock). Stops on SIGTERM or SIGINT.\n"
					 "\n"
					 "--allow  the networks probes and datagrams may go to, comma-separated\n"
					 "         addresses with an optional prefix length (default: 127.0.0.0/8,::1)\n"
					 "--help   this text\n"
					 "\n"
					 "Probe time-outs above 60 s are cut to 60 s. Texts to send and datagram\n"
					 "payloads above 64 KiB are refused. A requester's probes end when it leaves\n"
					 "the bus. Expect patterns are POSIX extended expressions without\n"
					 "back-references.\n";

int usage(const std::string& problem)
{
	std::fprintf(stderr, "probeagent: %s\n", problem.c_str());
	std::fputs(kUsage, stderr);
	return 2;
}

// Every running probe holds a socket: allow as many as the hard limit does.
void raiseOpenFileLimit()
{
	rlimit limit{};
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
		return;
	limit.rlim_cur = limit.rlim_max;
	if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
		zt::logWarning({}, std::string("cannot raise the open-file limit: ") + std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv)
{
	zt::setLogProgram("probeagent");
	probeagent::ProbeAgent::Options options;
	for (int i = 1; i < argc; i++) {
		std::string a = argv[i];
		if (a == "--help" || a == "-h") {
			std::fputs(kUsage, stdout);
			return 0;
		}
		if (a != "--allow")
			return usage("unknown option " + a);
		if (i + 1 >= argc)
			return usage("--allow needs a value");
		std::string error;
		auto allow = zt::AllowList::parse(argv[++i], &error);
		if (!allow)
			return usage(error);
		options.allow = *allow;
	}
	raiseOpenFileLimit();
	zt::ThinRunner::blockSignals({SIGTERM, SIGINT});

	probeagent::ProbeAgent agent(options);
	std::string error;
	if (!agent.connect({probeagent::SERVICE_PROBE_AGENT}, &error)) {
		zt::logError({}, "cannot join the bus: " + error);
		return 1;
	}
	// A lost broker is logged and connected to again; running probes answer
	// nobody, as their requesters left with it.
	zt::BusReturn busReturn(agent);
	agent.startUdpService();
	agent.addSignal(SIGTERM, [&](int) { agent.leave(); });
	agent.addSignal(SIGINT, [&](int) { agent.leave(); });
	zt::logInfo({},
		"serving " + std::to_string(probeagent::SERVICE_PROBE_AGENT) + ", targets allowed: " + options.allow.text());
	while (agent.step(true)) {
	}
	return 0;
}
