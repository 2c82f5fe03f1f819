// Sending a test's datagrams to a listener of the program under test.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace wardex::test {

// One datagram of text from socket (an unbound UDP socket, or -1 for one of
// its own) to port on 127.0.0.1: what sendto answered.
ssize_t sendToLoopback(int socket, uint16_t port, const std::string& text);

}  // namespace wardex::test
