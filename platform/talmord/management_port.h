// The management port of a stand-in router: a TCP listener (port 8291) whose
// sessions carry bus messages between the router's own bus and the party
// that connected. A session serves nothing but the login [13, 4] until it
// has logged in with the router's user and password.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kitbag/address.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

struct ManagementAccount {
	std::string user;
	std::string password;
};

class ServiceLooper;

// A listening socket on address:port; -1 with *error when the port cannot be
// had. Made before the service starts, so that the program fails at once.
int listenManagementPort(zt::IPv4 address, uint16_t port, std::string* error);

// Serves the sessions of listener (which it takes) through looper, the bus
// connection of [13].
void installManagementPort(ServiceLooper& looper, int listener, ManagementAccount account);

}  // namespace talmord
