// Requests of a benchmark's bus client to the running wardex: a command to
// one of its maps, the server's start awaited and its stop, an object's add (an element drawing a device among them), and the id of an object found by name.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "base/object/base_object.h"
#include "platform/courier/looper.h"

namespace bench {

// command to the server's map (SYS_TO [103, map]) with fields.
zt::message serverRequest(uint32_t map, uint32_t command, zt::message fields = {});
// command to the server's settings holder.
zt::message settingsRequest(uint32_t command);
// Polls the settings holder every 2 ms until it says "running" (true) or the time-out.
bool waitRunning(zt::Looper& client, std::chrono::seconds timeout = std::chrono::minutes(5));
// Stops the wardex process and reaps it, then waits (10 s at the most) until
// the broker no longer routes to it, so that the next one can take the number.
void stopServer(zt::Looper& client, pid_t wardex);
// A client's add of object to the server's map.
zt::message addRequest(uint32_t map, BaseObject& object);
// The add sent and answered: the new object's id, BADID when it failed.
uint32_t addObject(zt::Looper& client, uint32_t map, BaseObject& object);
// The add of an element drawing the device on the map, at a place of its own
// on a grid columns wide, so that the server looks for no free place.
zt::message elementAdd(uint32_t mapId, uint32_t deviceId, uint32_t place, uint32_t columns);
// The id of the object of that name on the first page of the server's map, BADID when none.
uint32_t findNamed(zt::Looper& client, uint32_t map, const std::string& name);
// The id of the probe of that name in the Probes map, BADID when none.
uint32_t findProbe(zt::Looper& client, const std::string& name);

}  // namespace bench
