// The ping service's packet reader against packets built here byte by byte:
// what a raw ICMP socket may hand it on a busy host, damaged ones included.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/talmord/ping_packet.h"

namespace {

using talmord::IcmpAnswer;

// Builds IPv4 and ICMP packets in strings and checks which ones the reader takes as answers and
// what it reads from them. The helpers nest: an ICMP message gets its checksum, ipPacket() puts a
// header before it, and icmpError() wraps a shortened request in a second such packet. The
// checksum is computed here independently, so the code under test is not measured by its own
// arithmetic. The refused packets are mostly good ones with a byte changed or the end cut off.
constexpr uint16_t kId = 0x1234;
constexpr uint16_t kSeq = 7;

uint32_t ip(const char* text)
{
	in_addr a{};
	inet_pton(AF_INET, text, &a);
	return a.s_addr;
}

// Adds big-endian 16-bit words, an odd last byte being padded with a zero, and folds the carries
// back in. One fold may carry again: 0x1ffff becomes 0x10000, then 1. Over a message that already
// holds its right checksum the result is 0.
uint16_t internetChecksum(const std::string& bytes)
{
	uint32_t sum = 0;
	for (size_t i = 0; i < bytes.size(); i += 2)
		sum += uint32_t(uint8_t(bytes[i])) << 8 | (i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) : 0);
	while (sum >> 16)
		sum = (sum & 0xffff) + (sum >> 16);
	return uint16_t(~sum);
}

std::string withChecksum(std::string icmp)
{
	// The field must be zero while the sum is taken, or the old checksum would be counted in the
	// new one. The message must have at least four bytes.
	icmp[2] = icmp[3] = 0;
	uint16_t sum = internetChecksum(icmp);
	icmp[2] = char(sum >> 8);
	icmp[3] = char(sum);
	return icmp;
}

// An IPv4 header (no options unless extraWords) before payload.
std::string ipPacket(const char* from, const char* to, uint8_t protocol, const std::string& payload, uint8_t ttl = 64,
	int extraWords = 0)
{
	std::string h(20 + 4 * extraWords, '\0');
	// Version 4 in the high half, the header length in 32-bit words in the low half: 0x45 for 20
	// bytes, 0x47 for 28 with two extra words.
	h[0] = char(0x40 | (5 + extraWords));
	size_t total = h.size() + payload.size();
	h[2] = char(total >> 8);
	h[3] = char(total);
	h[8] = char(ttl);
	h[9] = char(protocol);
	// Already in network order, so the bytes are copied as they lie in memory.
	uint32_t src = ip(from), dst = ip(to);
	h.replace(12, 4, reinterpret_cast<const char*>(&src), 4);
	h.replace(16, 4, reinterpret_cast<const char*>(&dst), 4);
	return h + payload;
}

std::string echoReply(uint16_t id, uint16_t seq, size_t payload)
{
	std::string icmp = talmord::echoRequest(id, seq, payload);
	// Type 8 becomes 0, which makes the request's checksum wrong, hence the new one below.
	icmp[0] = 0;
	return withChecksum(icmp);
}

// An ICMP error quoting an echo request from us to target.
std::string icmpError(uint8_t type, uint8_t code, const char* target, uint16_t id = kId, uint16_t seq = kSeq)
{
	// Keeps the 20-byte IP header and the 8-byte ICMP header. The quoted length field still says
	// 84, as the 56 payload bytes were there when it was written.
	std::string quoted = ipPacket("127.0.0.1", target, 1, talmord::echoRequest(id, seq, 56)).substr(0, 28);
	std::string icmp(8, '\0');
	icmp[0] = char(type);
	icmp[1] = char(code);
	return ipPacket("10.0.0.1", "127.0.0.1", 1, withChecksum(icmp + quoted), 250);
}

TEST(EchoRequest, CarriesIdSequencePayloadAndAGoodChecksum)
{
	for (size_t payload : {size_t(0), size_t(1), size_t(56), size_t(1473)}) {
		std::string packet = talmord::echoRequest(kId, kSeq, payload);
		ASSERT_EQ(packet.size(), talmord::kIcmpHeaderBytes + payload);
		EXPECT_EQ(uint8_t(packet[0]), 8);
		EXPECT_EQ(internetChecksum(packet), 0) << payload;
		auto ids = talmord::readQuotedRequest(packet);
		ASSERT_TRUE(ids);
		// The two bytes of the id differ, so a swapped order would show as 0x3412.
		EXPECT_EQ(ids->id, kId);
		EXPECT_EQ(ids->sequence, kSeq);
	}
}

TEST(RawPacket, AnEchoReplyGivesItsSenderTtlAndPayload)
{
	auto answer = talmord::readRawPacket(ipPacket("127.0.3.232", "127.0.0.1", 1, echoReply(kId, kSeq, 100), 61));
	ASSERT_TRUE(answer);
	EXPECT_EQ(answer->kind, IcmpAnswer::Kind::EchoReply);
	EXPECT_EQ(answer->id, kId);
	EXPECT_EQ(answer->sequence, kSeq);
	EXPECT_EQ(answer->peer, ip("127.0.3.232"));
	EXPECT_EQ(answer->ttl, 61);
	EXPECT_EQ(answer->payloadBytes, 100u);
}

TEST(RawPacket, IpOptionsAndTrailingPaddingAreSkipped)
{
	// A 28-byte header, 18 bytes of ICMP and 6 of padding. Zeros do not alter the checksum, so
	// only the payload count tells whether the padding was left out: 10, not 16.
	std::string packet = ipPacket("127.0.0.2", "127.0.0.1", 1, echoReply(kId, kSeq, 10), 64, 2) + std::string(6, '\0');
	auto answer = talmord::readRawPacket(packet);
	ASSERT_TRUE(answer);
	EXPECT_EQ(answer->payloadBytes, 10u);
}

TEST(RawPacket, ErrorsAboutOurEchoesNameTheFailedTarget)
{
	struct Case {
		uint8_t type, code;
		const char* text;
	};
	const Case cases[] = {
		{3, 0, "net unreachable"},
		{3, 1, "host unreachable"},
		{3, 13, "communication prohibited"},
		{11, 0, "time to live exceeded"},
		{12, 0, "parameter problem"},
		{3, 99, "icmp error type 3 code 99"},
	};
	for (const Case& c : cases) {
		auto answer = talmord::readRawPacket(icmpError(c.type, c.code, "127.0.9.9"));
		ASSERT_TRUE(answer) << c.text;
		EXPECT_EQ(answer->kind, IcmpAnswer::Kind::Error);
		EXPECT_EQ(answer->error, c.text);
		EXPECT_EQ(answer->peer, ip("127.0.9.9"));
		EXPECT_EQ(answer->id, kId);
		EXPECT_EQ(answer->sequence, kSeq);
	}
}

TEST(RawPacket, WhatIsNotAnAnswerToAnEchoIsIgnored)
{
	std::string reply = ipPacket("127.0.0.1", "127.0.0.1", 1, echoReply(kId, kSeq, 56));
	std::string badChecksum = reply;
	// Byte 30 lies in the echo payload, past 20 bytes of IP and 8 of ICMP header, so the headers
	// stay intact.
	badChecksum[30] ^= 0x55;
	std::string udpQuoted = icmpError(3, 3, "127.0.0.1");
	udpQuoted[20 + 8 + 9] = 17;  // the quoted packet was UDP
	std::string ipv6 = reply;
	ipv6[0] = 0x65;
	std::string headerTooLong = reply;
	// Claims 15 words, 60 bytes, while the case below keeps only 40.
	headerTooLong[0] = 0x4f;
	std::string headerTooShort = reply;
	headerTooShort[0] = 0x44;

	// The cuts fall at set places: 24 is four bytes into the ICMP header, 28 just before the
	// quoted packet, and 52 four bytes into the quoted ICMP header.
	const std::pair<const char*, std::string> cases[] = {
		{"empty", ""},
		{"our own echo request", ipPacket("127.0.0.1", "127.0.0.1", 1, talmord::echoRequest(kId, kSeq, 56))},
		{"bad checksum", badChecksum},
		{"error about UDP", udpQuoted},
		{"not IPv4", ipv6},
		{"UDP", ipPacket("127.0.0.1", "127.0.0.1", 17, echoReply(kId, kSeq, 56))},
		{"header longer than the packet", headerTooLong.substr(0, 40)},
		{"header length below 20", headerTooShort},
		{"ICMP cut inside its header", reply.substr(0, 24)},
		{"error without a quoted packet", icmpError(3, 1, "127.0.0.1").substr(0, 28)},
		{"error quoting half an ICMP header", icmpError(3, 1, "127.0.0.1").substr(0, 52)},
		{"redirect", icmpError(5, 1, "127.0.0.1")},
	};
	for (const auto& [name, packet] : cases)
		EXPECT_FALSE(talmord::readRawPacket(packet)) << name;
}

TEST(RawPacket, EveryPrefixOfAnErrorReadsSafely)
{
	std::string packet = icmpError(11, 0, "127.0.0.5");
	// The packet is 20 + 8 + 28 = 56 bytes long, so n stops at 55 and each prefix tried must give
	// no answer.
	for (size_t n = 0; n < packet.size(); n++) {
		auto answer = talmord::readRawPacket(packet.substr(0, n));
		// The quoted echo header ends at byte 56; anything shorter cannot name it.
		EXPECT_EQ(answer.has_value(), n >= 56) << n;
	}
}

TEST(DatagramReply, TakesPeerAndTtlFromBesideTheBytes)
{
	auto answer = talmord::readDatagramReply(echoReply(kId, kSeq, 56), ip("127.0.0.1"), 64);
	ASSERT_TRUE(answer);
	EXPECT_EQ(answer->payloadBytes, 56u);
	EXPECT_EQ(answer->ttl, 64);
	EXPECT_EQ(answer->peer, ip("127.0.0.1"));
	// Seven bytes are one short of an ICMP header.
	EXPECT_FALSE(talmord::readDatagramReply(echoReply(kId, kSeq, 56).substr(0, 7), 0, 0));
	EXPECT_FALSE(talmord::readDatagramReply(talmord::echoRequest(kId, kSeq, 0), 0, 0));
	EXPECT_FALSE(talmord::readQuotedRequest(echoReply(kId, kSeq, 0)));
}

}  // namespace
