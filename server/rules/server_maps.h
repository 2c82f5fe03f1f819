// The server's own map classes: the maps whose rules and built-in objects are
// the server's put in place of the catalogue's plain classes when the server
// object builds its maps.
#pragma once

#include <cstdint>

class AMsgMap;

// A new map of the server's class for that type number, or null where the
// catalogue's own class serves.
AMsgMap* makeServerMap(uint32_t typeNumber);
