// Ports for the peers a test starts (snmpd, dnsmasq, a mail server, a
// responder). A port the kernel hands out for port 0 can be handed out again
// to a test running beside this one before its peer binds it; a reserved
// port cannot: it lies below the kernel's range for outgoing connections,
// and a lock taken on it for the life of this test process keeps every other
// test process (of any checkout on this host) from reserving it too.
#pragma once

#include <cstdint>

namespace wardex::test {

// A loopback port free now for both TCP and UDP, reserved for this process
// until it exits. Fails the running test (and answers 0) if none is found.
uint16_t reservedPort();

// Whether a socket of type (SOCK_STREAM, SOCK_DGRAM) can bind port on 127.0.0.1 now.
bool bindsOnLoopback(int type, uint16_t port);

}  // namespace wardex::test
