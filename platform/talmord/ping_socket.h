// PingSocket: ICMP echo over one non-blocking socket. An ICMP datagram socket
// when the kernel gives this user one (net.ipv4.ping_group_range), else a raw
// ICMP socket; which one is hidden from the caller except in isRaw(). It
// sends and reads packets; matching answers to requests is the caller's.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/talmord/ping_packet.h"

namespace talmord {

class PingSocket {
public:
	// nullptr with the reason in *error when neither kind may be opened.
	static std::unique_ptr<PingSocket> open(std::string* error);
	~PingSocket();
	PingSocket(const PingSocket&) = delete;
	PingSocket& operator=(const PingSocket&) = delete;

	int fd() const { return fd_; }
	bool isRaw() const { return raw_; }
	// The echo id of every request sent here (a datagram socket's is the kernel's).
	uint16_t id() const { return id_; }

	// Sends one echo request to target (network order); 0, or the errno of
	// the failure (EAGAIN and ENOBUFS: try again once the socket is writable).
	int send(uint32_t target, uint16_t sequence, size_t payloadBytes, uint8_t ttl);

	// Reads one waiting packet. False when nothing waits; true with *answer
	// empty when the packet was not an answer to an echo request.
	bool receive(std::optional<IcmpAnswer>* answer);
	// Reads one ICMP error from a datagram socket's error queue, as receive does.
	bool receiveError(std::optional<IcmpAnswer>* answer);

private:
	PingSocket(int fd, bool raw, uint16_t id) : fd_(fd), raw_(raw), id_(id) {}
	// recvmsg into buffer_, with the sender (or failed destination) and control data.
	ssize_t readInto(msghdr* header, sockaddr_in* peer, char* control, size_t controlBytes, int flags);

	int fd_;
	bool raw_;
	uint16_t id_;
	int ttl_ = -1;  // the socket's current IP_TTL, -1 until set
	iovec io_{};
	std::vector<char> buffer_ = std::vector<char>(65536 + 512);
};

}  // namespace talmord
