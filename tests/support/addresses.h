// Addresses in the message's own forms, written as text in tests.
#pragma once

#include "platform/courier/message.h"

namespace wardex::test {

// "10.0.0.1" as the message holds an IPv4 address (network order); a text
// that is no address fails the running test.
zt::Be32 ip4(const char* text);
// "::1" as the message holds an IPv6 address.
zt::Addr6 ip6(const char* text);

// A UDP port on loopback that no socket of this host holds now.
uint16_t freeUdpPort();

}  // namespace wardex::test
