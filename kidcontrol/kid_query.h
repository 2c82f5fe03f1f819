// What the kid-control page asks the router's kid-control service [134, 3]
// about a client, what the reply holds, and the HTTP error for each of the
// service's error codes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/courier/message.h"
#include "platform/webhost/ip_addr6.h"
#include "platform/wire/talmord_wire.h"

namespace kidcontrol {

constexpr uint32_t kService = talmord::kKidControlService;
constexpr uint32_t kHandler = talmord::kKidControlHandler;
constexpr uint32_t KID_CMD_QUERY = talmord::kKidCmdQuery;

// Query and reply keys.
constexpr uint32_t KID_ADDRESS = talmord::kKidAddress;     // addr6: the client asked about
constexpr uint32_t KID_PAUSE_END = talmord::kKidPauseEnd;  // u32: end of the pause, uptime seconds; 0 = no end
constexpr uint32_t KID_BLOCKED = talmord::kKidBlocked;     // bool
constexpr uint32_t KID_LIMITED = talmord::kKidLimited;     // bool
constexpr uint32_t KID_PAUSED = talmord::kKidPaused;       // bool
constexpr uint32_t KID_TIME_LEFT = talmord::kKidTimeLeft;  // u32: end of the allowed time, uptime seconds; 0 = no end

// The query about the client at address.
zt::message kidQuery(const IPAddr6& client);

// The service's answer for an address it does not know.
constexpr uint32_t KID_ERR_UNKNOWN_ADDRESS = talmord::kKidErrUnknownAddress;

struct HttpError {
	int status;
	std::string text;
};
// The HTTP answer for an error code of the service (nonzero).
HttpError httpErrorFor(uint32_t code);

}  // namespace kidcontrol
