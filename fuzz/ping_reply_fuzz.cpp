// ICMP packets as any host may send them to talmord's ping socket: read as
// a raw socket hands them over (IP header first) and as a datagram socket does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/talmord/ping_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view bytes(reinterpret_cast<const char*>(data), size);
	auto raw = talmord::readRawPacket(bytes);
	// An answer never claims more payload than the packet held, and an error always says what it was.
	if (raw && (raw->payloadBytes > size || (raw->kind == talmord::IcmpAnswer::Kind::Error && raw->error.empty())))
		__builtin_trap();
	auto datagram = talmord::readDatagramReply(bytes, 0, 64);
	if (datagram && datagram->payloadBytes + talmord::kIcmpHeaderBytes != size)
		__builtin_trap();
	talmord::readQuotedRequest(bytes);
	return 0;
}
