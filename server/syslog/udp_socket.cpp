// The server's datagram socket.
#include "server/syslog/udp_socket.h"

#include "server/syslog/traffic_counters.h"

UdpSocket::UdpSocket(TrafficCounters* traffic) : socket_(zt::getRunner(), zt::UdpSocket::ErrorText::Number)
{
	socket_.setReadsPerTurn(kReadsPerTurn);
	if (traffic)
		socket_.setTrafficHooks([traffic](size_t bytes) { traffic->countSent(bytes); },
			[traffic](size_t bytes) { traffic->countReceived(bytes); });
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
