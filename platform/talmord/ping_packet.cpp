// Echo request building and bounds-checked reading of ICMP answers.
#include "platform/talmord/ping_packet.h"

namespace talmord {

namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kUnreachable = 3;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kTimeExceeded = 11;
constexpr uint8_t kParameterProblem = 12;
constexpr uint8_t kProtocolIcmp = 1;
constexpr size_t kMinIpHeader = 20;

// The caller makes sure that at + 1 is inside bytes. The casts to uint8_t matter where char is
// signed: a byte of 0x80 would otherwise count as negative.
uint16_t be16At(std::string_view bytes, size_t at)
{
	return uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]));
}

uint32_t rawBe32(std::string_view bytes, size_t at)
{
	uint32_t value;
	// Copied instead of read through a pointer, because the offset need not be aligned for a
	// uint32_t.
	__builtin_memcpy(&value, bytes.data() + at, 4);  // kept in network order
	return value;
}

// The Internet checksum: 16-bit words are added up and the sum is inverted. For 08 00 00 00 00 01
// 00 02 the sum is 0x0803 and the result 0xf7fc. With that value in the checksum field the words
// add up to 0xffff, so a second run gives 0, which is how readRawPacket tests a reply.
uint16_t checksum(std::string_view bytes)
{
	uint32_t sum = 0;
	size_t i = 0;
	for (; i + 1 < bytes.size(); i += 2)
		sum += be16At(bytes, i);
	// An odd last byte counts as the high half of a word whose low half is zero.
	if (i < bytes.size())
		sum += uint32_t(uint8_t(bytes[i])) << 8;
	// Carries are added back in at the bottom. One round can carry again, hence the loop: 0x1ffff
	// gives 0x10000, then 1.
	while (sum >> 16)
		sum = (sum & 0xffff) + (sum >> 16);
	return uint16_t(~sum);
}

// The IPv4 packet's header length, or 0 when it is not a whole IPv4 header
// carrying ICMP.
size_t icmpOffset(std::string_view packet)
{
	// The size test comes first, as it covers the reads of bytes 0 and 9.
	if (packet.size() < kMinIpHeader || (uint8_t(packet[0]) >> 4) != 4 || uint8_t(packet[9]) != kProtocolIcmp)
		return 0;
	// The low four bits count 32-bit words: 0x45 means 5 * 4 = 20 bytes, 0x46 means 24 with
	// options.
	size_t header = size_t(uint8_t(packet[0]) & 0x0f) * 4;
	return header < kMinIpHeader || header > packet.size() ? 0 : header;
}

// The bytes the IP header says the packet holds, never more than were read.
std::string_view ipPayload(std::string_view packet, size_t header)
{
	// Bytes past the stated length would spoil the checksum and payloadBytes: with a total of 84,
	// a header of 20 and 100 bytes read, 64 remain. A total shorter than the header, or longer
	// than what was read, is ignored.
	size_t total = be16At(packet, 2);
	if (total >= header && total < packet.size())
		packet = packet.substr(0, total);
	return packet.substr(header);
}

bool isError(uint8_t type) { return type == kUnreachable || type == kTimeExceeded || type == kParameterProblem; }

struct ErrorText {
	uint8_t type;
	uint8_t code;
	const char* text;
};
constexpr ErrorText kErrorTexts[] = {
	{kUnreachable, 0, "net unreachable"},
	{kUnreachable, 1, "host unreachable"},
	{kUnreachable, 2, "protocol unreachable"},
	{kUnreachable, 3, "port unreachable"},
	{kUnreachable, 4, "fragmentation needed"},
	{kUnreachable, 5, "source route failed"},
	{kUnreachable, 6, "destination net unknown"},
	{kUnreachable, 7, "destination host unknown"},
	{kUnreachable, 9, "destination net prohibited"},
	{kUnreachable, 10, "destination host prohibited"},
	{kUnreachable, 11, "net unreachable for type of service"},
	{kUnreachable, 12, "host unreachable for type of service"},
	{kUnreachable, 13, "communication prohibited"},
	{kTimeExceeded, 0, "time to live exceeded"},
	{kTimeExceeded, 1, "fragment reassembly time exceeded"},
	{kParameterProblem, 0, "parameter problem"},
};

}  // namespace

std::string echoRequest(uint16_t id, uint16_t sequence, size_t payloadBytes)
{
	// Zero-filled, so the code is 0 and the checksum field counts as zero while the sum is taken.
	std::string packet(kIcmpHeaderBytes + payloadBytes, '\0');
	packet[0] = char(kEchoRequest);
	packet[4] = char(id >> 8);
	packet[5] = char(id);
	packet[6] = char(sequence >> 8);
	packet[7] = char(sequence);
	for (size_t i = 0; i < payloadBytes; i++)
		packet[kIcmpHeaderBytes + i] = char(0x20 + i % 64);
	// Taken last, since it covers the id, the sequence and the payload.
	uint16_t sum = checksum(packet);
	packet[2] = char(sum >> 8);
	packet[3] = char(sum);
	return packet;
}

std::optional<EchoIds> readQuotedRequest(std::string_view icmp)
{
	if (icmp.size() < kIcmpHeaderBytes || uint8_t(icmp[0]) != kEchoRequest)
		return std::nullopt;
	return EchoIds{be16At(icmp, 4), be16At(icmp, 6)};
}

std::optional<IcmpAnswer> readDatagramReply(std::string_view icmp, uint32_t peer, int ttl)
{
	if (icmp.size() < kIcmpHeaderBytes || uint8_t(icmp[0]) != kEchoReply)
		return std::nullopt;
	IcmpAnswer answer;
	answer.id = be16At(icmp, 4);
	answer.sequence = be16At(icmp, 6);
	answer.peer = peer;
	answer.payloadBytes = icmp.size() - kIcmpHeaderBytes;
	answer.ttl = ttl;
	return answer;
}

std::optional<IcmpAnswer> readRawPacket(std::string_view packet)
{
	size_t header = icmpOffset(packet);
	if (header == 0)
		return std::nullopt;
	std::string_view icmp = ipPayload(packet, header);
	if (icmp.size() < kIcmpHeaderBytes)
		return std::nullopt;
	uint8_t type = uint8_t(icmp[0]);
	if (type == kEchoReply) {
		if (checksum(icmp) != 0)
			return std::nullopt;
		// In the IP header, byte 8 is the TTL and bytes 12 to 15 are the source address, here the
		// replying host.
		return readDatagramReply(icmp, rawBe32(packet, 12), uint8_t(packet[8]));
	}
	if (!isError(type))
		return std::nullopt;
	// An error quotes the failed packet: its IP header and at least the first
	// eight bytes of what it carried, here our echo request's header.
	std::string_view quoted = icmp.substr(kIcmpHeaderBytes);
	// The quote may be cut short, so only its header has to be whole; its stated total length is
	// not compared with the bytes at hand.
	size_t quotedHeader = icmpOffset(quoted);
	if (quotedHeader == 0)
		return std::nullopt;
	std::optional<EchoIds> ids = readQuotedRequest(quoted.substr(quotedHeader));
	if (!ids)
		return std::nullopt;
	IcmpAnswer answer;
	answer.kind = IcmpAnswer::Kind::Error;
	answer.id = ids->id;
	answer.sequence = ids->sequence;
	// Bytes 16 to 19 of the quoted header are the destination of our request, not the router that
	// sent the error. PingService compares peer with the target it pinged, so the router's address
	// would never match.
	answer.peer = rawBe32(quoted, 16);
	answer.error = icmpErrorText(type, uint8_t(icmp[1]));
	return answer;
}

std::string icmpErrorText(uint8_t type, uint8_t code)
{
	// A pair outside the table gets its numbers instead: type 3 code 8 reads "icmp error type 3
	// code 8".
	for (const ErrorText& e : kErrorTexts)
		if (e.type == type && e.code == code)
			return e.text;
	return "icmp error type " + std::to_string(type) + " code " + std::to_string(code);
}

}  // namespace talmord
