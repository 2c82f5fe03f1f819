// The id block of the small object types the object tests make up for
// themselves: no registered type uses it.
#pragma once

#include <cstdint>

inline constexpr uint32_t kTestTypeBlock = 0x1ff000;
