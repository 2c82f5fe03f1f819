// Requests as log text with their secrets blanked: which keys are secret
// differs from service to service (an SNMP community, a mail password), so
// each caller names its own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/courier/message.h"

namespace talmord {

constexpr const char* kBlanked = "***";

// A log line shows at most this much of a request, and of each of its texts
// (a mail body): a request of any size is one short line, never the log's
// whole room.
constexpr size_t kShownTextBytes = 256;
constexpr size_t kShownRequestBytes = 2048;

// The request's own fields (no routing or identity fields) as one JSON line,
// every present key of secretKeys showing kBlanked instead of its value, each
// longer text cut to kShownTextBytes and the line to kShownRequestBytes,
// with what was cut counted ("...(1048576 bytes)").
std::string blankedRequestText(const zt::message& request, std::initializer_list<uint32_t> secretKeys);

}  // namespace talmord
