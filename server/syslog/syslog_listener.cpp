// The syslog listener's life.
#include "server/syslog/syslog_listener.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/maps/rule_maps.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/lstream.h"

namespace {

// Whether some socket, of this process or another, is bound to the UDP port
// already: a bind without SO_REUSEADDR is refused then. The listener's own
// bind sets that option and would succeed beside a holder that set it too,
// the two then sharing (or the later one taking) what arrives, unnoticed.
bool udpPortHeld(uint32_t address, uint16_t port)
{
	if (port == 0)
		return false;
	int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (probe < 0)
		return false;
	sockaddr_in local{};
	local.sin_family = AF_INET;
	local.sin_addr.s_addr = address;
	local.sin_port = htons(port);
	bool held = ::bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 && errno == EADDRINUSE;
	::close(probe);
	return held;
}

uint32_t listenAddress = 0;  // every address

}  // namespace

void setSyslogListenAddress(uint32_t address) { listenAddress = address; }

uint32_t syslogListenAddress() { return listenAddress; }

void updateSyslogSocket(SyslogRules& rules, bool enabled, uint32_t port, const UdpSocket::Receive& receive,
	const UdpSocket::ReadGate& mayRead)
{
	if (!enabled) {
		rules.listener = nullptr;
		return;
	}
	if (port != rules.listenerPort) {
		rules.listenerPort = port;
		rules.listener = nullptr;
	}
	if (rules.listener)
		return;
	ref<UdpSocket> socket(new UdpSocket(rules.services().traffic));
	rules.listener = socket;
	bool held = socket->isOpen() && udpPortHeld(listenAddress, uint16_t(port));
	if (!socket->isOpen() || !socket->bind(uint16_t(port), listenAddress))
		return;
	if (held)
		zt::logWarning({},
			"Syslog: UDP port " + std::to_string(port) +
				" is held by another socket as well: syslog messages may reach it instead of this server");
	socket->setCallback(receive);
	socket->setReadGate(mayRead);
}

UdpSocket* syslogListener(const SyslogRules& rules) { return dynamic_cast<UdpSocket*>(rules.listener.get()); }
