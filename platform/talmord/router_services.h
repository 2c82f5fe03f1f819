// The services a stand-in router adds to talmord's own (talmord --router):
// the management port [13], its identity and packages on [24] (or the older
// package list [21]), the file store [72, 1] and the generic handlers [60].
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/talmord/router_config.h"
#include "platform/talmord/service_host.h"

namespace talmord {

constexpr uint32_t kPackages = 23;           // [24, 23]
constexpr uint32_t kOldPackageService = 21;  // [21], routers of older versions
// Keys of a package item.
constexpr uint32_t kPackageName = 1;     // string
constexpr uint32_t kPackageVersion = 2;  // string
constexpr uint32_t kPackageBundle = 6;   // u32

// The services, for config; listener is the management port's listening
// socket (listenManagementPort), store the folder whose free space [24, 2]
// reports. They replace talmord's own system service [24].
std::vector<std::unique_ptr<ServiceHost>> routerServices(const RouterConfig& config, int listener,
	const std::string& store);

}  // namespace talmord
