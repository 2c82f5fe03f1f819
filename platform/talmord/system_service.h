// The system service [24]: the host's resource record at [24, 2] (what the
// server and web applications read: version, architecture, processor, board,
// free space) and the reboot commands on [24] itself, which are only logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/courier/handler.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

// The version of the router system talmord stands in for.
constexpr const char* kSystemVersion = "7.0";

// The record, read from the host now; free space is that of the file system
// holding storePath.
zt::message hostResources(const std::string& storePath);

// [24, 2]: get answers hostResources.
class ResourceHandler : public zt::Handler {
public:
	explicit ResourceHandler(std::string storePath) : storePath_(std::move(storePath)) {}
	zt::message cmdGet(const zt::message& request) override;

private:
	std::string storePath_;
};

// Commands 5 and 9 addressed to [24]: a log line and an empty reply (nothing
// is rebooted); nullopt for any other.
std::optional<zt::message> systemCommand(const zt::message& request, uint32_t command);

}  // namespace talmord
