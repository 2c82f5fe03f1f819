#include "server/rules/server_maps.h"

AMsgMap* makeServerMap(uint32_t) { return nullptr; }
