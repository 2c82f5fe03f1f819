// Opening, sending and reading of the ping socket.
#include "platform/talmord/ping_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace talmord {

namespace {

// Room for a burst of answers that arrive while the loop is busy sending.
constexpr int kPingReceiveBufferBytes = 4 << 20;

int openDatagram(uint16_t* id)
{
	int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
	if (fd < 0)
		return -1;
	// The kernel puts the socket's port in every request's id field and
	// hands the socket only replies that carry it.
	sockaddr_in local{};
	local.sin_family = AF_INET;
	socklen_t length = sizeof local;
	int on = 1;
	if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
		::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
		::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0 ||
		::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0) {
		::close(fd);
		return -1;
	}
	*id = ntohs(local.sin_port);
	return fd;
}

// The steps of a classic socket filter program.
sock_filter step(uint16_t code, uint32_t k) { return sock_filter{code, 0, 0, k}; }
sock_filter jumpIf(uint32_t equal, uint8_t skipWhenEqual, uint8_t skipOtherwise)
{
	return sock_filter{BPF_JMP | BPF_JEQ | BPF_K, skipWhenEqual, skipOtherwise, equal};
}

// A socket filter that the kernel runs on every packet before it queues it
// for a raw ICMP socket, which sees each ICMP packet of the host: it keeps
// echo replies that carry id, and errors that quote an echo request of ours
// (unreachable, time exceeded, parameter problem). Everything else (the
// replies to other programs' pings, our own requests on loopback) is dropped
// there, so it never wakes the loop. The packet starts with the IP header.
std::vector<sock_filter> echoIdFilter(uint16_t id)
{
	constexpr uint32_t kKeep = 0xffffffff, kDrop = 0;
	constexpr uint32_t kQuoted = kIcmpHeaderBytes;  // the quoted IP header, after the error's own
	return {
		step(BPF_LDX | BPF_B | BPF_MSH, 0),  // X = the length of the IP header
		step(BPF_LD | BPF_B | BPF_IND, 0),   // ICMP type
		jumpIf(ICMP_ECHOREPLY, 0, 4),
		step(BPF_LD | BPF_H | BPF_IND, 4),  // echo id
		jumpIf(id, 0, 1),
		step(BPF_RET | BPF_K, kKeep),
		step(BPF_RET | BPF_K, kDrop),
		jumpIf(ICMP_DEST_UNREACH, 2, 0),
		jumpIf(ICMP_TIME_EXCEEDED, 1, 0),
		jumpIf(ICMP_PARAMETERPROB, 0, 12),
		step(BPF_LD | BPF_B | BPF_IND, kQuoted + 9),  // the quoted packet's protocol
		jumpIf(IPPROTO_ICMP, 0, 10),
		// X += the quoted header's length: the quoted ICMP header is at X + 8.
		step(BPF_LD | BPF_B | BPF_IND, kQuoted),
		step(BPF_ALU | BPF_AND | BPF_K, 0x0f),
		step(BPF_ALU | BPF_LSH | BPF_K, 2),
		step(BPF_ALU | BPF_ADD | BPF_X, 0),
		step(BPF_MISC | BPF_TAX, 0),
		step(BPF_LD | BPF_B | BPF_IND, kQuoted),  // quoted ICMP type
		jumpIf(ICMP_ECHO, 0, 3),
		step(BPF_LD | BPF_H | BPF_IND, kQuoted + 4),  // quoted echo id
		jumpIf(id, 0, 1),
		step(BPF_RET | BPF_K, kKeep),
		step(BPF_RET | BPF_K, kDrop),
	};
}

int openRaw(uint16_t* id)
{
	int fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
	if (fd < 0)
		return -1;
	*id = uint16_t(std::random_device{}());
	// The type filter alone where the kernel takes no socket filter; the
	// reader checks every packet again either way.
	icmp_filter types{};
	types.data = ~uint32_t(
		(1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
	::setsockopt(fd, SOL_RAW, ICMP_FILTER, &types, sizeof types);
	std::vector<sock_filter> program = echoIdFilter(*id);
	sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
	::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter);
	// What other programs' pings brought in before the filter was there
	// waits in the queue unfiltered; nothing of ours can be among it yet.
	char stale[1500];
	while (::recv(fd, stale, sizeof stale, MSG_DONTWAIT) >= 0) {
	}
	return fd;
}

}  // namespace

std::unique_ptr<PingSocket> PingSocket::open(std::string* error)
{
	uint16_t id = 0;
	bool raw = false;
	int fd = openDatagram(&id);
	int datagramErrno = errno;
	if (fd < 0) {
		raw = true;
		fd = openRaw(&id);
	}
	if (fd < 0) {
		if (error)
			*error = std::string("cannot open an ICMP socket: datagram: ") + std::strerror(datagramErrno) +
				", raw: " + std::strerror(errno);
		return nullptr;
	}
	int bytes = kPingReceiveBufferBytes;
	// Beyond net.core.rmem_max only with CAP_NET_ADMIN; the plain call then takes what it may.
	if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
		::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
	return std::unique_ptr<PingSocket>(new PingSocket(fd, raw, id));
}

PingSocket::~PingSocket() { ::close(fd_); }

int PingSocket::send(uint32_t target, uint16_t sequence, size_t payloadBytes, uint8_t ttl)
{
	if (ttl_ != ttl) {
		int value = ttl;
		if (::setsockopt(fd_, IPPROTO_IP, IP_TTL, &value, sizeof value) != 0)
			return errno;
		ttl_ = ttl;
	}
	std::string packet = echoRequest(id_, sequence, payloadBytes);
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_addr.s_addr = target;
	if (::sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
		return errno;
	return 0;
}

ssize_t PingSocket::readInto(msghdr* header, sockaddr_in* peer, char* control, size_t controlBytes, int flags)
{
	io_ = iovec{buffer_.data(), buffer_.size()};
	header->msg_name = peer;
	header->msg_namelen = sizeof *peer;
	header->msg_iov = &io_;
	header->msg_iovlen = 1;
	header->msg_control = control;
	header->msg_controllen = controlBytes;
	return ::recvmsg(fd_, header, flags | MSG_DONTWAIT);
}

bool PingSocket::receive(std::optional<IcmpAnswer>* answer)
{
	sockaddr_in from{};
	alignas(cmsghdr) char control[64];
	msghdr header{};
	ssize_t got = readInto(&header, &from, control, sizeof control, 0);
	if (got < 0)
		return false;
	std::string_view bytes(buffer_.data(), size_t(got));
	if (raw_) {
		*answer = readRawPacket(bytes);
		return true;
	}
	int ttl = -1;
	for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
		if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof(int)))
			std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
	*answer = readDatagramReply(bytes, from.sin_addr.s_addr, ttl);
	return true;
}

bool PingSocket::receiveError(std::optional<IcmpAnswer>* answer)
{
	if (raw_)
		return false;  // a raw socket reads errors as packets
	sockaddr_in destination{};
	alignas(cmsghdr) char control[256];
	msghdr header{};
	ssize_t got = readInto(&header, &destination, control, sizeof control, MSG_ERRQUEUE);
	if (got < 0)
		return false;
	answer->reset();
	std::optional<EchoIds> ids = readQuotedRequest(std::string_view(buffer_.data(), size_t(got)));
	for (cmsghdr* c = CMSG_FIRSTHDR(&header); c && ids; c = CMSG_NXTHDR(&header, c)) {
		if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR ||
			c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err)))
			continue;
		sock_extended_err e;
		std::memcpy(&e, CMSG_DATA(c), sizeof e);
		if (e.ee_origin != SO_EE_ORIGIN_ICMP)
			continue;
		IcmpAnswer a;
		a.kind = IcmpAnswer::Kind::Error;
		a.id = ids->id;
		a.sequence = ids->sequence;
		a.peer = destination.sin_addr.s_addr;
		a.error = icmpErrorText(e.ee_type, e.ee_code);
		*answer = a;
	}
	return true;
}

}  // namespace talmord
