// The midnight the chart tests lay their periods out from.
#pragma once

#include <cstdint>

namespace wardex::test {

inline constexpr uint32_t kDay = 1700006400;  // Nov/15/2023 00:00:00 UTC

}  // namespace wardex::test
