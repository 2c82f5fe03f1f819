// talmord: stands in for the router system's services on the bus. Each
// service number is served on its own connection (ServiceHost); SIGTERM or
// SIGINT stops them all and ends the program with status 0.
//
// Usage: talmord [--allow NETWORKS] [--store PATH]
//   --allow  comma-separated networks that probes, scans and SNMP may target
//            (default 127.0.0.0/8,::1)
//   --store  the folder whose file system's free space [24, 2] reports
//            (default: the platform root)
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/bedrock/paths.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "platform/courier/sysutil.h"
#include "platform/kitbag/allow_list.h"
#include "platform/talmord/ip_service.h"
#include "platform/talmord/service_host.h"
#include "platform/talmord/snmp_service.h"
#include "platform/talmord/system_service.h"

namespace {

struct Options {
	zt::AllowList allowed;
	std::string store;
};

int usage(const char* why)
{
	std::fprintf(stderr, "talmord: %s\nusage: talmord [--allow NETWORKS] [--store PATH]\n", why);
	return 2;
}

}  // namespace

int main(int argc, char** argv)
{
	Options options;
	options.store = zt::platformPath("/");
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if ((arg == "--allow" || arg == "--store") && i + 1 >= argc)
			return usage(("missing value after " + arg).c_str());
		if (arg == "--allow") {
			std::string error;
			auto allowed = zt::AllowList::parse(argv[++i], &error);
			if (!allowed)
				return usage(error.c_str());
			options.allowed = *allowed;
		} else if (arg == "--store") {
			options.store = argv[++i];
		} else {
			return usage(("unknown option " + arg).c_str());
		}
	}

	zt::ignoreSigpipe();
	// Blocked before any service thread starts, so that only the main
	// thread's runner takes them.
	zt::ThinRunner::blockSignals({SIGTERM, SIGINT});
	zt::ThinRunner runner;
	runner.addSignal(SIGTERM, [&](int) { runner.leave(); });
	runner.addSignal(SIGINT, [&](int) { runner.leave(); });

	std::vector<std::unique_ptr<talmord::ServiceHost>> services;
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kSystemService, [&](talmord::ServiceLooper& l) {
		l.rootCommand = talmord::systemCommand;
		l.adopt(talmord::kResources, std::make_unique<talmord::ResourceHandler>(options.store));
	}));
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kIpService,
		[](talmord::ServiceLooper& l) { l.adopt(talmord::kAddresses, std::make_unique<talmord::AddressHandler>()); }));
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kSnmpService,
		[&](talmord::ServiceLooper& l) { talmord::installSnmpService(l, options.allowed); }));
	for (auto& service : services) {
		std::string error;
		if (!service->start(&error)) {
			std::fprintf(stderr, "talmord: cannot serve %u: %s\n", service->number(), error.c_str());
			return 1;
		}
	}
	zt::logLine({}, "talmord: serving 24, 20");
	while (runner.step(true)) {
	}
	services.clear();
	zt::logLine({}, "talmord: stopped");
	return 0;
}
