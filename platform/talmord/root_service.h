// rootService: installs a service whose commands are addressed to its bus
// number itself ([22] with command 0x70001, not [22, n]), as the router's
// ping and resolver take them. The service object lives as long as the
// ServiceHost's looper and serves on its runner.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/courier/message.h"
#include "platform/talmord/service_host.h"

namespace talmord {

// Service(zt::Looper&, Args...) with
//   std::optional<zt::message> command(const zt::message& request, uint32_t command)
// answering nullopt for commands that are not its own, and optionally
//   void requesterLeft(const zt::Path& departed)
// called when a peer leaves the bus.
template <class Service, class... Args>
ServiceHost::Install rootService(Args... args)
{
	return [args...](ServiceLooper& looper) {
		auto service = std::make_shared<Service>(looper, args...);
		looper.rootCommand = [service](const zt::message& request, uint32_t command) {
			return service->command(request, command);
		};
		// A service that ends its requesters' work when they leave the bus.
		if constexpr (requires(Service & s, const zt::Path& p) { s.requesterLeft(p); })
			looper.requesterLeft = [service](const zt::Path& departed) { service->requesterLeft(departed); };
	};
}

}  // namespace talmord
