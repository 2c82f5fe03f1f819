// talmord: stands in for the router system's services on the bus. Each
// service number is served on its own connection (ServiceHost); SIGTERM or
// SIGINT stops them all and ends the program with status 0.
//
// Usage: talmord [--allow NETWORKS] [--store PATH] [--arp FILE] [--router FILE]
//   --allow  comma-separated networks that probes, scans, SNMP and mail may
//            target (default 127.0.0.0/8,::1)
//   --store  the folder whose file system's free space [24, 2] reports
//            (default: the platform root)
//   --arp    the ARP table file behind the MAC table [20, 8]
//            (default /proc/net/arp)
//   --router the program is a stand-in router: its management port, account,
//            identity, packages and objects come from FILE (router_config.h)
//   --links-per-opener  management connections [2] one opener may hold open
//            at once (default 256)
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

struct Options {
	zt::AllowList allowed;
	std::string store;
	std::string arp = talmord::kKernelArpTable;
	std::optional<talmord::RouterConfig> router;
	size_t linksPerOpener = talmord::kDefaultLinksPerOpener;
};

constexpr const char*
	kUsage = "usage: talmord [--allow NETWORKS] [--store PATH] [--arp FILE] [--router FILE] [--links-per-opener N]\n";

int usage(const char* why)
{
	std::fprintf(stderr, "talmord: %s\n%s", why, kUsage);
	return 2;
}

}  // namespace

int main(int argc, char** argv)
{
	Options options;
	options.store = zt::platformPath("/");
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (arg == "--help" || arg == "-h") {
			std::fputs(kUsage, stdout);
			return 0;
		}
		if ((arg == "--allow" || arg == "--store" || arg == "--arp" || arg == "--router" ||
				arg == "--links-per-opener") &&
			i + 1 >= argc)
			return usage(("missing value after " + arg).c_str());
		if (arg == "--allow") {
			std::string error;
			auto allowed = zt::AllowList::parse(argv[++i], &error);
			if (!allowed)
				return usage(error.c_str());
			options.allowed = *allowed;
		} else if (arg == "--store") {
			options.store = argv[++i];
		} else if (arg == "--arp") {
			options.arp = argv[++i];
		} else if (arg == "--links-per-opener") {
			char* end = nullptr;
			unsigned long n = std::strtoul(argv[++i], &end, 10);
			if (!end || *end || n == 0 || n > 65536)
				return usage("--links-per-opener takes a number from 1 to 65536");
			options.linksPerOpener = n;
		} else if (arg == "--router") {
			std::string error;
			options.router = talmord::readRouterConfig(argv[++i], &error);
			if (!options.router)
				return usage(error.c_str());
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
	if (options.router) {
		std::string error;
		int listener = talmord::listenManagementPort(options.router->address, options.router->port, &error);
		if (listener < 0) {
			zt::logError({}, "talmord: " + error);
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
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kMailService,
		[&](talmord::ServiceLooper& l) { talmord::installMailService(l, options.allowed); }));
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kNotifyService,
		[](talmord::ServiceLooper& l) { l.rootCommand = talmord::notifyCommand; }));
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kPingService,
		talmord::rootService<talmord::PingService>(options.allowed)));
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kResolverService,
		talmord::rootService<talmord::ResolverService>(options.allowed)));
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kSnmpService,
		[&](talmord::ServiceLooper& l) { talmord::installSnmpService(l, options.allowed); }));
	services.push_back(
		std::make_unique<talmord::ServiceHost>(talmord::kConnectionService, [&](talmord::ServiceLooper& l) {
			talmord::installConnectionService(l, options.allowed, options.linksPerOpener);
		}));
	services.push_back(
		std::make_unique<talmord::ServiceHost>(talmord::kKidControlService, talmord::installKidControlService));
	// The IP service connects last: once it is served, so is every other.
	services.push_back(std::make_unique<talmord::ServiceHost>(talmord::kIpService,
		[&](talmord::ServiceLooper& l) { talmord::installIpService(l, options.arp); }));
	for (auto& service : services) {
		std::string error;
		if (!service->start(&error)) {
			zt::logError({}, "talmord: cannot serve " + std::to_string(service->number()) + ": " + error);
			return 1;
		}
	}
	std::string served;
	for (auto& service : services)
		served += (served.empty() ? "" : ", ") + std::to_string(service->number());
	zt::logInfo({}, "talmord: serving " + served);
	while (runner.step(true)) {
	}
	services.clear();
	zt::logInfo({}, "talmord: stopped");
	return 0;
}
