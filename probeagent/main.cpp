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

const char* kUsage = "usage: probeagent [--allow LIST] [--max-probes N] [--max-probe-mib N]\n"
					 "\n"
					 "Serves probe commands on the bus at [104] (the broker's socket\n"
					 "$ZT_ROOT/run/courier.sock). Stops on SIGTERM or SIGINT.\n"
					 "\n"
					 "--allow  the networks probes and datagrams may go to, comma-separated\n"
					 "         addresses with an optional prefix length (default: 127.0.0.0/8,::1)\n"
					 "--max-probes     probes in flight at most, in all (default 8192)\n"
					 "--max-probe-mib  MiB the probes in flight may hold, in all (default 32)\n"
					 "--help   this text\n"
					 "\n"
					 "Probe time-outs above 60 s are cut to 60 s. Texts to send and datagram\n"
					 "payloads above 64 KiB are refused. One user, and one requester, may have\n"
					 "half of the probes and of the bytes in flight; past a bound a probe is\n"
					 "refused \"too many probes in flight\" with the bound. A requester's probes\n"
					 "end when it leaves the bus. Expect patterns are POSIX extended expressions\n"
					 "without back-references.\n";

// Returns the exit status for a bad command line, 2, so that main can return it directly; a
// failure to join the bus exits with 1 instead.
int usage(const std::string& problem)
{
	std::fprintf(stderr, "probeagent: %s\n", problem.c_str());
	std::fputs(kUsage, stderr);
	return 2;
}

// A bound of the command line: a decimal from 2 (half of it a user's) to a million.
bool readCount(const std::string& text, uint32_t& out)
{
	// Digits only and at most seven of them, the length of 1000000, so stoul below can neither
	// throw nor overflow. On any refusal out keeps its former value.
	if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
		return false;
	unsigned long value = std::stoul(text);
	if (value < 2 || value > 1000000)
		return false;
	out = uint32_t(value);
	return true;
}

// Every running probe holds a socket: allow as many as the hard limit does.
void raiseOpenFileLimit()
{
	// Raises the soft limit to the hard one, which needs no privilege. A failure is not fatal: the
	// agent then runs with the limit it was given.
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
	// Comes first because later start-up steps, such as raising the file limit, may already log.
	zt::setLogProgram("probeagent");
	probeagent::ProbeAgent::Options options;
	uint32_t maxProbes = probeagent::kMaxProbesInFlight;
	uint32_t maxProbeMib = uint32_t(probeagent::kMaxProbeBytes >> 20);
	for (int i = 1; i < argc; i++) {
		std::string a = argv[i];
		if (a == "--help" || a == "-h") {
			std::fputs(kUsage, stdout);
			return 0;
		}
		if (a != "--allow" && a != "--max-probes" && a != "--max-probe-mib")
			return usage("unknown option " + a);
		if (i + 1 >= argc)
			return usage(a + " needs a value");
		// Takes the next argument as the value whatever it looks like, and moves i past it so the
		// loop does not read it as an option.
		std::string value = argv[++i];
		if (a == "--allow") {
			std::string error;
			auto allow = zt::AllowList::parse(value, &error);
			if (!allow)
				return usage(error);
			options.allow = *allow;
			continue;
		}
		// A reference, so readCount writes straight into the chosen bound; when an option is
		// repeated, the last value wins.
		uint32_t& number = a == "--max-probes" ? maxProbes : maxProbeMib;
		if (!readCount(value, number))
			return usage(a + " needs a number from 2 to 1000000, not \"" + value + "\"");
	}
	// Widened before the shift, as the byte count can outgrow 32 bits: 5000 MiB is 5242880000
	// bytes, above the 4294967295 a uint32_t holds.
	options.inFlight = zt::AccountBounds::halves(maxProbes, uint64_t(maxProbeMib) << 20);
	raiseOpenFileLimit();
	// Done before the agent exists, so a signal that arrives during start-up waits for the
	// handlers added below rather than ending the process by its default action.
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
	// The handlers hold the agent by reference, which is sound while they run from the loop below,
	// within the agent's lifetime.
	agent.addSignal(SIGTERM, [&](int) { agent.leave(); });
	agent.addSignal(SIGINT, [&](int) { agent.leave(); });
	zt::logInfo({},
		"serving " + std::to_string(probeagent::SERVICE_PROBE_AGENT) + ", targets allowed: " + options.allow.text());
	// The step calls do all the work; once one returns false the process exits with 0.
	while (agent.step(true)) {
	}
	return 0;
}
