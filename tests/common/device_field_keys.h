// Keys of the Device fields that the map tests set and read by number.
#pragma once

#include <cstdint>

namespace fieldkey {

inline constexpr uint32_t kDeviceUser = 0x101F46;

}  // namespace fieldkey
