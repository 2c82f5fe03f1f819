// The status numbers a device shows on a map, as the map tests write them.
#pragma once

#include <cstdint>

namespace wardex::test {

enum DeviceStatus : uint32_t { kUnknown = 0, kUp = 1, kPartial = 2, kDown = 3, kAcked = 4 };

}  // namespace wardex::test
