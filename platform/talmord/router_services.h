// The services a stand-in router adds to talmord's own (talmord --router):
// the management port [13], its identity and packages on [24] (or the older
// package list [21]), the file store [72, 1], the DHCP leases [23, 1] and the
// generic handlers [60].
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/talmord/router_config.h"
#include "platform/talmord/service_host.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

// The services, for config; listener is the management port's listening
// socket (listenManagementPort), store the folder whose free space [24, 2]
// reports. They replace talmord's own system service [24].
std::vector<std::unique_ptr<ServiceHost>> routerServices(const RouterConfig& config, int listener,
	const std::string& store);

}  // namespace talmord
