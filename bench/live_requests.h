// Requests of a benchmark's bus client to the running wardex: a command to
// one of its maps, and the id of an object found by name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/courier/looper.h"

namespace bench {

// command to the server's map (SYS_TO [103, map]) with fields.
zt::message serverRequest(uint32_t map, uint32_t command, zt::message fields = {});
// The id of the object of that name on the first page of the server's map, BADID when none.
uint32_t findNamed(zt::Looper& client, uint32_t map, const std::string& name);
// The id of the probe of that name in the Probes map, BADID when none.
uint32_t findProbe(zt::Looper& client, const std::string& name);

}  // namespace bench
