// The IP service [20]: the host's IPv4 addresses at [20, 1], as the router
// lists its own addresses, read from the host's interfaces at each request;
// beside them the interfaces at [20, 0] and the MAC table at [20, 8].
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/courier/handler.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

// The host's IPv4 addresses by item id, in the order the system lists them.
std::map<uint32_t, zt::message> hostAddresses();

// [20, 1]: get-all (paged), get of one item, count.
class ServiceLooper;

// Serves [20, 0], [20, 1] and [20, 8] on looper; the MAC table is read from
// arpPath (the kernel's table, or a file of the same form).
void installIpService(ServiceLooper& looper, const std::string& arpPath);

class AddressHandler : public zt::Handler {
public:
	zt::message cmdGetAll(const zt::message& request, uint32_t start, uint32_t count) override;
	zt::message cmdGetObj(const zt::message& request, uint32_t id) override;
	uint32_t objectCount() override;
};

}  // namespace talmord
