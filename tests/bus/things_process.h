// What the test handler process (test_handler_process.cpp) serves: its
// number, the path of its map of things and the commands of its own, shared by
// the process and the tests that drive it.
#pragma once

#include <cstdint>
#include <string>

namespace wardex::test::things {

constexpr uint32_t kNumber = 200;          // served by default
inline const std::string kPath = "200,1";  // the map, as ztc takes it
constexpr uint32_t FIELD_NAME = 0x100001;  // string: a thing's name, as the tests set it

constexpr uint32_t CMD_DEPARTED = 50;   // reply: u32[] 1 = connection numbers that went away,
										// 2 = subscriber count, u32[] 3 = subscribers' connections
constexpr uint32_t CMD_BLAST = 51;      // send field 2 notifications of field 1 bytes each
constexpr uint32_t CMD_SLOW = 52;       // answer after field 1 ms (a deferred reply)
constexpr uint32_t CMD_WHOAMI = 53;     // reply: 1 = the sender's permission bits, 2 = its user, as received
constexpr uint32_t CMD_BIG_REPLY = 54;  // reply: 1 = field 1 bytes
constexpr uint32_t CMD_BIG_ASK = 55;    // asks itself with field 1 bytes; reply: the answer it got

}  // namespace wardex::test::things
