// The syslog listener's life.
#include "server/syslog/syslog_listener.h"

#include "common/maps/rule_maps.h"

void updateSyslogSocket(SyslogRules& rules, bool enabled, uint32_t port, const UdpSocket::Receive& receive)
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
	ref<UdpSocket> socket(new UdpSocket);
	rules.listener = socket;
	if (socket->isOpen() && socket->bind(uint16_t(port)))
		socket->setCallback(receive);
}

UdpSocket* syslogListener(const SyslogRules& rules) { return dynamic_cast<UdpSocket*>(rules.listener.get()); }
