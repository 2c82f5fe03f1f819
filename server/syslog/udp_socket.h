// The server's IPv4 datagram socket: the shared UDP socket on the process's
// event runner, held by reference count, with every datagram sent in full or
// received fed to its server's traffic counters. An empty datagram reaches no
// one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/object/refobject.h"
#include "platform/kitbag/udp_socket.h"

class TrafficCounters;

// The longest datagram read; longer ones are cut to this.
constexpr size_t kMaxDatagramBytes = zt::UdpSocket::kReceiveBytes;

class UdpSocket : public RefObject {
public:
	// sender: the IPv4 address in network order; datagram: up to kMaxDatagramBytes, never empty.
	using Receive = std::function<void(uint32_t sender, std::string_view datagram)>;
	using ReadGate = zt::UdpSocket::ReadGate;

	// A new non-blocking socket, watched for reading, counting into traffic
	// (none: counting nothing), which outlives it. When none can be made,
	// "UDP: socket: <errno>" is logged and the socket stays closed.
	explicit UdpSocket(TrafficCounters* traffic);
	UdpSocket(const UdpSocket&) = delete;
	UdpSocket& operator=(const UdpSocket&) = delete;

	// Binds to port on address (network order; 0: every local address),
	// SO_REUSEADDR first. On failure "UDP: bind: <errno>" is logged and the
	// socket closes.
	bool bind(uint16_t port, uint32_t address = 0) { return socket_.bind(port, true, address); }
	// Connects to address (network order) and port. On failure
	// "UDP: connect a.b.c.d:port: <errno>" is logged and the socket closes.
	bool connect(uint32_t address, uint16_t port) { return socket_.connect(address, port); }
	// One datagram to the connected peer, or to address and port; true when sent in full.
	bool send(const void* data, size_t length) { return socket_.send(bytes(data, length)); }
	bool sendTo(const void* data, size_t length, uint32_t address, uint16_t port)
	{
		return socket_.sendTo(bytes(data, length), address, port);
	}
	void setCallback(Receive callback) { callback_ = std::move(callback); }
	void setReadGate(ReadGate gate) { socket_.setReadGate(std::move(gate)); }

	bool isOpen() const { return socket_.isOpen(); }
	// The bound port (host order); 0 when closed or unbound.
	uint16_t localPort() const { return socket_.localPort(); }
	// Datagrams read at most per readiness of the descriptor: a flood leaves room for the rest of the loop.
	static constexpr int kReadsPerTurn = 64;

private:
	static std::string_view bytes(const void* data, size_t length)
	{
		return std::string_view(static_cast<const char*>(data), length);
	}

	zt::UdpSocket socket_;
	Receive callback_;
};
