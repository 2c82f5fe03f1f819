// The settings holder's commands beside reading and writing the record:
// export, import, debug and vacuum, with their request keys.
#pragma once

#include <cstdint>

constexpr uint32_t SETTINGS_CMD_EXPORT = 1;
constexpr uint32_t SETTINGS_CMD_IMPORT = 2;
constexpr uint32_t SETTINGS_CMD_DEBUG = 3;
constexpr uint32_t SETTINGS_CMD_VACUUM = 4;
// What the running process holds that should stay flat while it serves: a
// reply with the SETTINGS_COUNT_* keys below (docs/reference.md tells users
// what each counts).
constexpr uint32_t SETTINGS_CMD_COUNTERS = 5;

// string: the export or import file name (a user-files name);
// array of u32: the debug command's path (a map's type number, object ids).
constexpr uint32_t SETTINGS_ARG_PATH = 0x100001;
// u32: an object id that the debug command only writes to its log line.
constexpr uint32_t SETTINGS_ARG_OBJECT = 0x100002;

// Keys of the counters reply (u32 unless said otherwise). Without a running
// server only the timers, the heap and the two expression counts are given.
constexpr uint32_t SETTINGS_COUNT_TIMERS = 0x100003;  // timers armed on the main loop
// Services whose outage state is held in memory: those with a probe result
// handed to the outage history since the server was enabled, less those
// removed since.
constexpr uint32_t SETTINGS_COUNT_OUTAGE_RECORDS = 0x100004;
constexpr uint32_t SETTINGS_COUNT_OUTAGES_WAITING = 0x100005;  // records waiting for their last stored outage
constexpr uint32_t SETTINGS_COUNT_REQUESTS = 0x100006;         // the server's bus requests awaiting their replies
// Probe results held in records while their last stored outage is read.
constexpr uint32_t SETTINGS_COUNT_CHANGES_HELD = 0x100007;
// u64: the probe results the outage history took since the server was
// enabled: every success, and every failure at or past the service's down
// count (none while it is acknowledged). A result repeating the last status
// counts too, though it writes nothing: this counts probe rounds, not
// status changes.
constexpr uint32_t SETTINGS_COUNT_CHANGES_TAKEN = 0x100008;
// u64: bytes of changes not yet committed: the open write transaction's
// (with the object rows held for it) and those of the commits still queued
constexpr uint32_t SETTINGS_COUNT_UNCOMMITTED_BYTES = 0x100009;
constexpr uint32_t SETTINGS_COUNT_ROWS_PENDING = 0x10000a;   // object rows held for the next commit
constexpr uint32_t SETTINGS_COUNT_COMMITS = 0x10000b;        // commits completed since the server was enabled
constexpr uint32_t SETTINGS_COUNT_HEAP_IN_USE = 0x10000c;    // u64: bytes of heap in use (0 without glibc)
constexpr uint32_t SETTINGS_COUNT_CALC_STATES = 0x10000d;    // nodes of expression evaluations' state trees
constexpr uint32_t SETTINGS_COUNT_RUNS_PAUSED = 0x10000e;    // evaluations waiting for answers without a tree
constexpr uint32_t SETTINGS_COUNT_SNMP_REQUESTS = 0x10000f;  // SNMP requests out, and waiting to go out
// u64: rounds of map labels begun since the program started, every label's
constexpr uint32_t SETTINGS_COUNT_LABEL_ROUNDS = 0x100010;
