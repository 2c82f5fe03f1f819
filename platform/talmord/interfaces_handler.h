// [20, 0]: the host's interfaces as the router lists its own, one row per
// interface with its MAC address (key 1001) and its traffic counters, read
// from the kernel's per-interface files at each request.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/courier/handler.h"
#include "platform/wire/router_tables_wire.h"

namespace talmord {

// The rows' keys are the router tables' contract (router_tables_wire.h).
constexpr const char* kKernelInterfaces = "/sys/class/net";

// The interfaces below sysNetDir (one folder per interface, as
// /sys/class/net holds them), by interface index.
std::map<uint32_t, zt::message> hostInterfaces(const std::string& sysNetDir);

// [20, 0]: get-all (paged), get of one row, count.
class InterfacesHandler : public zt::Handler {
public:
	explicit InterfacesHandler(std::string sysNetDir = kKernelInterfaces) : sysNetDir_(std::move(sysNetDir)) {}
	zt::message cmdGetAll(const zt::message& request, uint32_t start, uint32_t count) override;
	zt::message cmdGetObj(const zt::message& request, uint32_t id) override;
	uint32_t objectCount() override;

private:
	std::string sysNetDir_;
};

}  // namespace talmord
