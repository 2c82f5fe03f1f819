// The settings holder's commands beside reading and writing the record:
// export, import, debug and vacuum, with their request keys.
#pragma once

#include <cstdint>

constexpr uint32_t SETTINGS_CMD_EXPORT = 1;
constexpr uint32_t SETTINGS_CMD_IMPORT = 2;
constexpr uint32_t SETTINGS_CMD_DEBUG = 3;
constexpr uint32_t SETTINGS_CMD_VACUUM = 4;

// string: the export or import file name (a user-files name);
// array of u32: the debug command's path (a map's type number, object ids).
constexpr uint32_t SETTINGS_ARG_PATH = 0x100001;
// u32: an object id that the debug command only writes to its log line.
constexpr uint32_t SETTINGS_ARG_OBJECT = 0x100002;
