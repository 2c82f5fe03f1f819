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

// The request's own fields (no routing or identity fields) as one JSON line,
// every present key of secretKeys showing kBlanked instead of its value.
std::string blankedRequestText(const zt::message& request, std::initializer_list<uint32_t> secretKeys);

}  // namespace talmord
