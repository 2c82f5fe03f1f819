// ICMP echo packets: the echo request the ping service sends, and the reading
// of what comes back on its socket. Everything read here arrives from the
// network, so every length and offset is checked before use; no sockets here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talmord {

constexpr size_t kIcmpHeaderBytes = 8;
constexpr size_t kMaxPingPayload = 65507;  // bytes: 65535 less the IPv4 and ICMP headers

// An echo request with id and sequence (host order) and payloadBytes bytes of
// a fixed pattern, its checksum filled in.
std::string echoRequest(uint16_t id, uint16_t sequence, size_t payloadBytes);

// What an answer on the ping socket says about one of our echo requests.
struct IcmpAnswer {
	enum class Kind { EchoReply, Error };
	Kind kind = Kind::EchoReply;
	uint16_t id = 0;          // host order
	uint16_t sequence = 0;    // host order
	uint32_t peer = 0;        // network order: the replying host, or the destination of the failed request
	size_t payloadBytes = 0;  // echo reply: bytes after the ICMP header
	int ttl = -1;             // echo reply: TTL of its IP header, -1 when not known
	std::string error;        // Error: the text of its ICMP type and code
};

// A packet as a raw ICMP socket reads it: IPv4 header, then ICMP. Only echo
// replies with a good checksum and errors that quote one of our echo
// requests are answers; anything else (our own requests on loopback, errors
// about other traffic, damaged bytes) is nullopt.
std::optional<IcmpAnswer> readRawPacket(std::string_view packet);

// An echo reply as an ICMP datagram socket reads it: ICMP only. The kernel
// has checked the checksum and the id; peer and TTL come beside the bytes.
std::optional<IcmpAnswer> readDatagramReply(std::string_view icmp, uint32_t peer, int ttl);

// The id and sequence of an echo request quoted by an ICMP error (the ICMP
// part of the request, as a datagram socket's error queue gives it).
struct EchoIds {
	uint16_t id = 0;
	uint16_t sequence = 0;
};
std::optional<EchoIds> readQuotedRequest(std::string_view icmp);

// The text of an ICMP error ("host unreachable", "time to live exceeded").
std::string icmpErrorText(uint8_t type, uint8_t code);

}  // namespace talmord
