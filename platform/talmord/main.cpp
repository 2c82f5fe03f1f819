// talmord: stands in for the router system's services on the bus. Each
// service number is served on its own connection (ServiceHost); SIGTERM or
// SIGINT stops them all and ends the program with status 0.
// kUsage below lists every option.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bedrock/paths.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "platform/courier/sysutil.h"
#include "platform/kitbag/allow_list.h"
#include "platform/talmord/connection_service.h"
#include "platform/talmord/ip_service.h"
#include "platform/talmord/kid_control_service.h"
#include "platform/talmord/mac_table_handler.h"
#include "platform/talmord/mail_service.h"
#include "platform/talmord/management_port.h"
#include "platform/talmord/notify_service.h"
#include "platform/talmord/ping_service.h"
#include "platform/talmord/resolver_service.h"
#include "platform/talmord/root_service.h"
#include "platform/talmord/router_services.h"
#include "platform/talmord/service_host.h"
#include "platform/talmord/snmp_service.h"
#include "platform/talmord/system_service.h"

namespace {

// Values stay in the units of the command line and are converted where the services are set up.
// The set-up callbacks refer to this object, so it must outlive the services.
struct Options {
	zt::AllowList allowed;
	std::string store;
	std::string arp = talmord::kKernelArpTable;
	// Unset without --router; the plain system service is then served instead of the router's set.
	std::optional<talmord::RouterConfig> router;
	size_t linksPerOpener = talmord::kDefaultLinksPerOpener;
	// Dividing by 1024 turns the default into KiB: 262144 bytes become 256.
	uint32_t mailBodyKib = talmord::kDefaultMaxMailBodyBytes / 1024;
	uint32_t mails = talmord::kDefaultMaxMails;
	uint32_t mailMib = uint32_t(talmord::kDefaultMaxMailBytes >> 20);
	uint32_t snmpWaitS = talmord::kMaxSnmpWaitMs / 1000;
	uint32_t relayQueueMib = uint32_t(talmord::kDefaultRelayQueueBytes >> 20);
};

// The options that bound what talmord holds for its requesters: a number
// each, from 2 (half of a count is a user's) to the most that makes sense.
struct BoundOption {
	const char* name;
	// A pointer to the member, so that one parsing branch can fill whichever field the matched row
	// names.
	uint32_t Options::*value;
	// The largest value accepted, itself included.
	uint32_t most;
};
// A new row is parsed with no further code, but its field must still be passed to a service below
// and its text added to kUsage.
constexpr BoundOption kBoundOptions[] = {
	{"--max-mail-kib", &Options::mailBodyKib, 65536},
	{"--max-mails", &Options::mails, 65536},
	{"--max-mail-mib", &Options::mailMib, 4096},
	{"--max-snmp-wait-s", &Options::snmpWaitS, 600},
	{"--relay-queue-mib", &Options::relayQueueMib, 4096},
};

// The defaults in this text are written out by hand, so a changed constant needs its line here
// changed as well.
const char* kUsage = "usage: talmord [--allow NETWORKS] [--store PATH] [--arp FILE] [--router FILE]\n"
					 "               [--links-per-opener N] [--max-mail-kib N] [--max-mails N] [--max-mail-mib N]\n"
					 "               [--max-snmp-wait-s N] [--relay-queue-mib N]\n"
					 "       talmord --help\n"
					 "\n"
					 "Stands in for the router's own services on the bus of $ZT_ROOT/run/courier.sock\n"
					 "(ping, resolver, SNMP client, mail, addresses...). Stops on SIGTERM or SIGINT.\n"
					 "\n"
					 "--allow NETWORKS       where pings, scans, SNMP and mail may go (default 127.0.0.0/8,::1)\n"
					 "--store PATH           the folder whose free space [24, 2] reports (default: the root)\n"
					 "--arp FILE             the ARP table behind [20, 8] (default /proc/net/arp)\n"
					 "--router FILE          a stand-in router: port, account, packages and objects from FILE\n"
					 "--links-per-opener N   connections [2] one opener may hold at once (default 256)\n"
					 "--max-mail-kib N       a mail body's KiB at most (default 256)\n"
					 "--max-mails N          mails on their way at most, in all (default 64; a user half)\n"
					 "--max-mail-mib N       MiB the mails on their way hold, in all (default 32; a user half)\n"
					 "--max-snmp-wait-s N    seconds all the tries of an SNMP request wait together (default 60)\n"
					 "--relay-queue-mib N    MiB waiting for the far ends of connections [2], in all\n"
					 "                       (default 32; an opener, and a user, half)\n"
					 "--help                 this text\n";

// Status 2 marks a wrong command line; a failure to listen or to start a service ends with 1.
int usage(const char* why)
{
	std::fprintf(stderr, "talmord: %s\n%s", why, kUsage);
	return 2;
}

}  // namespace

int main(int argc, char** argv)
{
	zt::setLogProgram("talmord");
	Options options;
	// Set before the arguments are read, so that --store can replace it.
	options.store = zt::platformPath("/");
	// Arguments are taken from left to right and a repeated option keeps its last value. --help
	// wins only over what follows it: a wrong option before it has already ended the program.
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (arg == "--help" || arg == "-h") {
			std::fputs(kUsage, stdout);
			return 0;
		}
		// Checked once for these options, so their branches may read argv[++i] directly. Whatever
		// comes next is taken as the value, even if it begins with dashes.
		if ((arg == "--allow" || arg == "--store" || arg == "--arp" || arg == "--router" ||
				arg == "--links-per-opener") &&
			i + 1 >= argc)
			return usage(("missing value after " + arg).c_str());
		if (arg == "--allow") {
			std::string error;
			auto allowed = zt::AllowList::parse(argv[++i], &error);
			if (!allowed)
				return usage(error.c_str());
			// A second --allow replaces the first list and does not add to it.
			options.allowed = *allowed;
		} else if (arg == "--store") {
			options.store = argv[++i];
		} else if (arg == "--arp") {
			options.arp = argv[++i];
		} else if (arg == "--links-per-opener") {
			char* end = nullptr;
			unsigned long n = std::strtoul(argv[++i], &end, 10);
			// Text after the digits, as in "12x", leaves *end non-zero and is refused. An empty
			// value parses as 0, and a number too large for the type comes back as the type's
			// maximum, so the range check refuses both.
			if (!end || *end || n == 0 || n > talmord::kMaxLinksPerOpener)
				return usage("--links-per-opener takes a number from 1 to 65536");
			options.linksPerOpener = n;
		} else if (auto bound = std::find_if(std::begin(kBoundOptions), std::end(kBoundOptions),
					   [&](const BoundOption& o) { return arg == o.name; });
				   bound != std::end(kBoundOptions)) {
			// The check above the branches does not know the table's options, so the missing value
			// is caught here.
			if (i + 1 >= argc)
				return usage(("missing value after " + arg).c_str());
			char* end = nullptr;
			unsigned long n = std::strtoul(argv[++i], &end, 10);
			// For --max-mails, 2 still leaves a user one mail, while half of 1 would leave none.
			if (!end || *end || n < 2 || n > bound->most)
				return usage((arg + " takes a number from 2 to " + std::to_string(bound->most)).c_str());
			// No row allows more than 65536, so the narrowing loses nothing.
			options.*bound->value = uint32_t(n);
		} else if (arg == "--router") {
			std::string error;
			// The file is read while parsing, so an error in it counts as a wrong command line and
			// ends with status 2.
			options.router = talmord::readRouterConfig(argv[++i], &error);
			if (!options.router)
				return usage(error.c_str());
		} else {
			return usage(("unknown option " + arg).c_str());
		}
	}

	// Without this, writing to a connection the other end has closed would kill the whole process;
	// now the write returns an error.
	zt::ignoreSigpipe();
	// Blocked before any service thread starts, so that only the main
	// thread's runner takes them.
	zt::ThinRunner::blockSignals({SIGTERM, SIGINT});
	// This runner serves only the two signals; leave makes the step loop at the end of main stop.
	zt::ThinRunner runner;
	runner.addSignal(SIGTERM, [&](int) { runner.leave(); });
	runner.addSignal(SIGINT, [&](int) { runner.leave(); });

	// Declared after options and the runner, so that an early return destroys the services before
	// either of them.
	std::vector<std::unique_ptr<talmord::ServiceHost>> services;
	if (options.router) {
		std::string error;
		// The port is opened before any service starts, so one that cannot be had ends the program
		// with nothing served.
		int listener = talmord::listenManagementPort(options.router->address, options.router->port, &error);
		if (listener < 0) {
			zt::logError({}, error);
			return 1;
		}
		services = talmord::routerServices(*options.router, listener, options.store);
	} else {
		services.push_back(
			std::make_unique<talmord::ServiceHost>(talmord::kSystemService, [&](talmord::ServiceLooper& l) {
				l.rootCommand = talmord::systemCommand;
				l.adopt(talmord::kResources, std::make_unique<talmord::ResourceHandler>(options.store));
			}));
	}
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kMailService, [&](talmord::ServiceLooper& l) {
		talmord::MailBounds bounds;
		// Widened before the multiplication; the default of 256 KiB gives 262144 bytes.
		bounds.maxBodyBytes = size_t(options.mailBodyKib) * 1024;
		// The shift needs 64 bits: the largest --max-mail-mib, 4096, gives 4294967296, one more
		// than 32 bits can hold.
		bounds.onTheirWay = zt::AccountBounds::halves(options.mails, uint64_t(options.mailMib) << 20);
		talmord::installMailService(l, options.allowed, bounds);
	}));
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kNotifyService,
		[](talmord::ServiceLooper& l) { l.rootCommand = talmord::notifyCommand; }));
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kPingService,
		talmord::rootService<talmord::PingService>(options.allowed)));
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kResolverService,
		talmord::rootService<talmord::ResolverService>(options.allowed)));
	// The wait goes over in milliseconds; its largest value, 600 seconds, gives 600000 and fits in
	// 32 bits.
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kSnmpService,
		[&](talmord::ServiceLooper& l) { talmord::installSnmpService(l, options.allowed, options.snmpWaitS * 1000); }));
	services.push_back(
		std::make_unique<talmord::ServiceHost>(talmord::kConnectionService, [&](talmord::ServiceLooper& l) {
			talmord::RelayBounds bounds;
			bounds.linksPerOpener = options.linksPerOpener;
			// Widened before the shift for the same reason as the mail bytes, as 4096 MiB is
			// allowed here too.
			bounds.queuedBytes = uint64_t(options.relayQueueMib) << 20;
			talmord::installConnectionService(l, options.allowed, bounds);
		}));
	services.push_back(
		std::make_unique<talmord::ServiceHost>(talmord::kKidControlService, talmord::installKidControlService));
	// The IP service connects last: once it is served, so is every other.
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kIpService,
		[&](talmord::ServiceLooper& l) { talmord::installIpService(l, options.arp); }));
	// Services start in the order they were added, which is what makes the IP service the last.
	// The first failure ends the program, and the return destroys those already started.
	for (auto& service : services) {
		std::string error;
		if (!service->start(&error)) {
			zt::logError({}, "cannot serve " + std::to_string(service->number()) + ": " + error);
			return 1;
		}
	}
	// Reached only when all have started, so the log line names the complete set.
	std::string served;
	for (auto& service : services)
		served += (served.empty() ? "" : ", ") + std::to_string(service->number());
	zt::logInfo({}, "serving " + served);
	// The body is empty because the work is done inside step, which returns false once a signal
	// handler has called leave.
	while (runner.step(true)) {
	}
	// Destroyed here and not at the end of main, so that "stopped" is logged only after the
	// services are gone.
	services.clear();
	zt::logInfo({}, "stopped");
	return 0;
}
