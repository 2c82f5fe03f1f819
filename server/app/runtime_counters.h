// The counters of the settings holder's counters command: what a running
// server holds that must not grow while it only probes (timers, outage
// records, requests in flight, the heap in use) or while clients write (the
// changes waiting for their commit), for a client or a test to read over the
// bus.
#pragma once

#include "platform/courier/message.h"

class Server;

// The reply; server nullptr (not running): the timers, the heap and the
// expression evaluations' counts alone.
zt::message runtimeCounters(const Server* server);
