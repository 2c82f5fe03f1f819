// A client's socket address as the host hands it on: in IPv6 form, an IPv4
// peer as its IPv4-mapped address.
#pragma once

#include <sys/socket.h>

#include "platform/webhost/ip_addr6.h"

// The address of an AF_INET or AF_INET6 socket address; all zeros for any
// other or none.
IPAddr6 addressOf(const sockaddr* address);
