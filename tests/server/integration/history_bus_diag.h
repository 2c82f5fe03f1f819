// The diagnostic handler of history_bus_process (103, 900): its commands and
// their keys, shared by the process and the tests that drive it.
#pragma once

#include <cstdint>

namespace history_bus {

constexpr uint32_t kDiagnosticHandler = 900;

// Commands (keys u32 unless said).
constexpr uint32_t DIAG_CMD_DOWN = 1;    // KEY_SERVICE, KEY_DEVICE, KEY_MAP, KEY_TIME: a service went down
constexpr uint32_t DIAG_CMD_UP = 2;      // KEY_SERVICE, KEY_TIME: it came back up
constexpr uint32_t DIAG_CMD_VALUE = 3;   // KEY_SOURCE, KEY_TIME, KEY_VALUE: a chart sample
constexpr uint32_t DIAG_CMD_COMMIT = 4;  // commits now; answered (as STATE) once the commit has completed
constexpr uint32_t DIAG_CMD_STATE = 5;   // reply: the KEY_* counts below

constexpr uint32_t KEY_SERVICE = 1, KEY_DEVICE = 2, KEY_MAP = 3, KEY_TIME = 4, KEY_SOURCE = 5, KEY_VALUE = 6;
// Subscriptions and running queries of the outages and the raw chart table,
// completed commits.
constexpr uint32_t KEY_OUTAGE_SUBSCRIPTIONS = 11, KEY_OUTAGE_QUERIES = 12, KEY_CHART_SUBSCRIPTIONS = 13,
				   KEY_CHART_QUERIES = 14, KEY_COMMITS = 15;

}  // namespace history_bus
