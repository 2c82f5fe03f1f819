// The server's datagram socket.
#include "server/syslog/udp_socket.h"

#include "server/syslog/traffic_counters.h"

UdpSocket::UdpSocket() : socket_(zt::getRunner(), zt::UdpSocket::ErrorText::Number)
{
	socket_.setReadsPerTurn(kReadsPerTurn);
	socket_.setTrafficHooks(countSentDatagram, countReceivedDatagram);
	// A failed read and an empty datagram carry no message: they are
	// skipped, never matched as an empty text from 0.0.0.0.
	socket_.setReceiveCallback([this](const zt::Datagram& datagram) {
		if (datagram.data.empty() || !callback_)
			return;
		// Held: the callback may drop the last reference to this socket.
		ref<UdpSocket> keep(this);
		callback_(datagram.fromBe, datagram.data);
	});
	socket_.create();
}
