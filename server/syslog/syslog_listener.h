// The server's syslog listener: a UDP socket on the configuration's syslog
// port, held by the Syslog Rules map, whose datagrams go through the rules.
#pragma once

#include <cstdint>

#include "server/syslog/udp_socket.h"

class SyslogRules;

// Brings the listener held by rules in line with enabled and port: off drops
// it; a new port replaces it; otherwise a held listener stays. A listener
// whose socket or bind failed stays held, closed, so that it is not tried
// again until the port changes or the listener is switched off and on.
// mayRead is asked before each datagram is read (UdpSocket::ReadGate). The
// listener counts into the traffic counters of the rules' server
// (MapServices::traffic).
void updateSyslogSocket(SyslogRules& rules, bool enabled, uint32_t port, const UdpSocket::Receive& receive,
	const UdpSocket::ReadGate& mayRead);

// The local address (network order) the listener binds to from now on: 0,
// the default, is every address, as on the router; a workstation's suite
// keeps it to loopback (wardex --syslog-address).
void setSyslogListenAddress(uint32_t address);
uint32_t syslogListenAddress();

// The listener rules hold; none when there is none.
UdpSocket* syslogListener(const SyslogRules& rules);
