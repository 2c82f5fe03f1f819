// [20, 0]: the host's interfaces as the router lists its own, one row per
// interface with its MAC address (key 1001) and its traffic counters, read
// from the kernel's per-interface files at each request.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/courier/handler.h"

namespace talmord {

constexpr uint32_t kInterfacesHandler = 0;  // handler number on the IP service
constexpr const char* kKernelInterfaces = "/sys/class/net";

// Keys of an interface row (besides OBJ_ID, the interface index, and
// OBJ_NAME), the router's own numbers.
constexpr uint32_t kIfType = 0x10001;       // u32: link type (ARPHRD_*)
constexpr uint32_t kIfName = 0x10006;       // string: the name again, under the router's key
constexpr uint32_t kIfRunning = 0x1000e;    // bool: the link has a carrier
constexpr uint32_t kIfMtu = 0x10064;        // u32: bytes
constexpr uint32_t kIfHardware = 1001;      // raw: the link-layer (MAC) address, empty when none
constexpr uint32_t kIfDisabled = 0xfe000a;  // bool: administratively down
constexpr uint32_t kIfInOctets = 0x100fc;   // u64 counters, since the interface came up
constexpr uint32_t kIfOutOctets = 0x100fd;
constexpr uint32_t kIfInPackets = 0x100fe;
constexpr uint32_t kIfOutPackets = 0x100ff;
constexpr uint32_t kIfInDiscards = 0x100f8;  // u32 counters (the low 32 bits)
constexpr uint32_t kIfOutDiscards = 0x100f9;
constexpr uint32_t kIfInErrors = 0x100fa;
constexpr uint32_t kIfOutErrors = 0x100fb;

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
