// Keys of the File fields the files tests read through ztc.
#pragma once

#include <cstdint>

namespace wardex::test {

constexpr uint32_t kFileFullName = 0x106979;  // text: the path below files/
constexpr uint32_t kFileSize = 0x10697C;      // bytes

}  // namespace wardex::test
