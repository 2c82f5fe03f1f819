// A UDP socket on the event runner: bound to an ephemeral port, optionally
// connected to one peer, handing each datagram that arrives to a callback.
// Receive errors (an ICMP "port unreachable" on a connected socket) are not
// datagrams: they are logged and dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/courier/runner.h"

namespace probeagent {

struct Datagram {
	std::string_view data;  // may be empty: a zero-length datagram
	uint32_t fromBe = 0;    // sender's IPv4 address, network order
	uint16_t fromPort = 0;  // sender's port, host order
};

class UdpSocket {
public:
	using ReceiveCallback = std::function<void(const Datagram& datagram)>;
	static constexpr size_t kReceiveBytes = 4096;  // longer datagrams are cut

	explicit UdpSocket(zt::ThinRunner& runner);
	~UdpSocket();
	UdpSocket(const UdpSocket&) = delete;
	UdpSocket& operator=(const UdpSocket&) = delete;

	// Creates the socket, binds it to any address and port 0 and watches it.
	// False (logged with "UDP: ") on failure, leaving it closed.
	bool open();
	// Creates the socket connected to one peer, so that every datagram goes
	// there and only that peer's come in, and watches it. The connect picks
	// the local port as a bind to port 0 would. False (logged) on failure,
	// leaving it closed.
	bool openTo(uint32_t addressBe, uint16_t port);
	// On a connected socket. False with the reason in *error when not all was sent.
	bool send(std::string_view data, std::string* error);
	// To a given peer; the error text in *error when it fails.
	bool sendTo(std::string_view data, uint32_t addressBe, uint16_t port, std::string* error);
	void setReceiveCallback(ReceiveCallback callback) { onReceive_ = std::move(callback); }
	// Stops watching and closes; nothing is called back after this.
	void close();

	bool isOpen() const { return fd_ >= 0; }
	uint16_t localPort() const;

private:
	bool create();
	void watch();
	void receive();

	zt::ThinRunner& runner_;
	int fd_ = -1;
	ReceiveCallback onReceive_;
};

}  // namespace probeagent
