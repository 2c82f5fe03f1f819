// UdpSocket: an IPv4 datagram socket on an event runner, for every program
// that speaks UDP (the probe agent's probes and queries, the server's syslog
// listener). It binds to a port or connects to one peer, sends, and hands each
// datagram that arrives to a callback with its sender. Reads never block: a
// readiness of the descriptor reads at most readsPerTurn datagrams, each one
// first asked of an optional read gate, so that a flood leaves room for the
// rest of the loop. A receive error is no datagram: it is logged and dropped
// (an ICMP "port unreachable" on a connected socket, a closed port's ordinary
// answer, only as a debug line naming the peer). Every failure is logged
// with "UDP: " and leaves the socket closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/courier/runner.h"

namespace zt {

struct Datagram {
	std::string_view data;  // may be empty: a zero-length datagram
	uint32_t fromBe = 0;    // sender's IPv4 address, network order
	uint16_t fromPort = 0;  // sender's port, host order
};

class UdpSocket {
public:
	using ReceiveCallback = std::function<void(const Datagram& datagram)>;
	// Asked before each read: false leaves what waits in the socket unread
	// until the runner reports the socket readable again (its next turn).
	using ReadGate = std::function<bool()>;
	// Told the length of every datagram sent in full or received (a traffic
	// count, which belongs to whoever owns the socket).
	using TrafficHook = std::function<void(size_t bytes)>;
	// How a failure's errno is logged: "bind: Address already in use" or "bind: 98".
	enum class ErrorText { Reason, Number };
	static constexpr size_t kReceiveBytes = 4096;  // longer datagrams are cut

	// runner: where the socket is watched for reading (none: never read).
	explicit UdpSocket(ThinRunner* runner, ErrorText errors = ErrorText::Reason);
	~UdpSocket();
	UdpSocket(const UdpSocket&) = delete;
	UdpSocket& operator=(const UdpSocket&) = delete;

	// Creates the non-blocking socket and watches it. False (logged) on failure.
	bool create();
	// Binds to port (0: an ephemeral one) on addressBe (network order; by
	// default every local address); shareAddress sets SO_REUSEADDR first.
	// False (logged) on failure, closing the socket.
	bool bind(uint16_t port, bool shareAddress, uint32_t addressBe = 0);
	// Connects to one peer, so that every datagram goes there and only that
	// peer's come in; picks the local port as a bind to port 0 would. False
	// (logged) on failure, closing the socket.
	bool connect(uint32_t addressBe, uint16_t port);

	// Creates the socket bound to an ephemeral port. No SO_REUSEADDR: with it
	// on every socket the kernel may hand the same ephemeral port to two of
	// them, and two probes of one target would then share one address pair and
	// lose each other's answers.
	bool open() { return create() && bind(0, false); }
	// Creates the socket connected to one peer.
	bool openTo(uint32_t addressBe, uint16_t port) { return create() && connect(addressBe, port); }

	// One datagram to the connected peer, or to a given one; true when sent in
	// full, else false with the reason in *error (when given).
	bool send(std::string_view data, std::string* error = nullptr);
	bool sendTo(std::string_view data, uint32_t addressBe, uint16_t port, std::string* error = nullptr);

	void setReceiveCallback(ReceiveCallback callback) { onReceive_ = std::move(callback); }
	void setReadGate(ReadGate gate) { gate_ = std::move(gate); }
	// Datagrams read at most per readiness (1 by default: a socket that
	// expects one answer spares the read that would find nothing more).
	void setReadsPerTurn(int reads) { readsPerTurn_ = reads < 1 ? 1 : reads; }
	void setTrafficHooks(TrafficHook sent, TrafficHook received)
	{
		sent_ = std::move(sent);
		received_ = std::move(received);
	}
	// Stops watching and closes; nothing is called back after this.
	void close();

	bool isOpen() const { return fd_ >= 0; }
	// The bound port (host order); 0 when closed or unbound.
	uint16_t localPort() const;

private:
	void fail(const std::string& what, int error);
	std::string peerText() const;  // "a.b.c.d:port"
	bool sent(ssize_t sent, size_t length, const char* operation, std::string* error);
	void receive();

	ThinRunner* runner_;
	ErrorText errors_;
	int fd_ = -1;
	int readsPerTurn_ = 1;
	ReceiveCallback onReceive_;
	ReadGate gate_;
	TrafficHook sent_;
	TrafficHook received_;
	bool* destroyed_ = nullptr;  // set while receive() runs callbacks that may destroy the socket
	uint32_t peerBe_ = 0;        // the connected peer, for the log
	uint16_t peerPort_ = 0;
};

}  // namespace zt
