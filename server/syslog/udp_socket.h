// The server's IPv4 datagram socket on the process's event runner: it binds,
// connects, sends and hands each datagram it receives to its callback. Every
// datagram sent in full or received feeds the server's traffic counters.
// Reads never block; a failed read or an empty datagram reaches no one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/object/refobject.h"

// The longest datagram read; longer ones are cut to this.
constexpr size_t kMaxDatagramBytes = 4096;

class UdpSocket : public RefObject {
public:
	// sender: the IPv4 address in network order; datagram: up to kMaxDatagramBytes, never empty.
	using Receive = std::function<void(uint32_t sender, std::string_view datagram)>;
	// Asked before each read: false leaves what waits in the socket unread
	// until the runner reports the socket readable again (its next turn).
	using ReadGate = std::function<bool()>;

	// A new non-blocking socket, watched for reading. When none can be made,
	// "UDP: socket: <errno>" is logged and the socket stays closed.
	UdpSocket();
	~UdpSocket() override;
	UdpSocket(const UdpSocket&) = delete;
	UdpSocket& operator=(const UdpSocket&) = delete;

	// Binds to port on every local address (SO_REUSEADDR first). On failure
	// "UDP: bind: <errno>" is logged and the socket closes.
	bool bind(uint16_t port);
	// Connects to address (network order) and port. On failure
	// "UDP: connect a.b.c.d:port: <errno>" is logged and the socket closes.
	bool connect(uint32_t address, uint16_t port);
	// One datagram to the connected peer, or to address and port; true when sent in full.
	bool send(const void* data, size_t length);
	bool sendTo(const void* data, size_t length, uint32_t address, uint16_t port);
	void setCallback(Receive callback) { callback_ = std::move(callback); }
	void setReadGate(ReadGate gate) { gate_ = std::move(gate); }

	bool isOpen() const { return fd_ >= 0; }
	// The bound port (host order); 0 when closed or unbound.
	uint16_t localPort() const;
	// Datagrams read at most per readiness of the descriptor: a flood leaves room for the rest of the loop.
	static constexpr int kReadsPerTurn = 64;

private:
	void onReadable();
	void closeSocket();

	int fd_ = -1;
	Receive callback_;
	ReadGate gate_;
};
