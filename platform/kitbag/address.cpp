/*
 * Converts IPv4, IPv6 and MAC addresses between text and their stored form, and hashes the latter
 * two for use as container keys. The parsers are strict: the whole text must match, and anything
 * else gives an empty optional, not a partial value. IPv4 is held as a host-order number and the
 * others as byte arrays in written order, so byte swapping is confined to fromBe32 and be32.
 * IPv4-mapped IPv6 addresses link the two families, and their text ends in the dotted form that
 * IPv4 uses.
 */
#include "platform/kitbag/address.h"
#include "platform/bedrock/hex.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace zt {

namespace {

void appendDotted(std::string& out, uint32_t hostOrder)
{
	char buf[16];
	std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (hostOrder >> 24) & 0xff, (hostOrder >> 16) & 0xff,
		(hostOrder >> 8) & 0xff, hostOrder & 0xff);
	out += buf;
}

void appendHexGroup(std::string& out, unsigned group)
{
	bool started = false;
	for (int shift = 12; shift >= 0; shift -= 4) {
		unsigned nibble = (group >> shift) & 0xf;
		// Leading zeros are skipped, but the last digit is written regardless: 0x0db8 gives "db8",
		// 0x1001 gives "1001" and 0 gives "0".
		if (nibble || started || shift == 0) {
			out += hexDigit(nibble);
			started = true;
		}
	}
}

// FNV-1a: the address bytes are short and fixed, and this spreads them well.
size_t hashBytes(const uint8_t* p, size_t n)
{
	uint64_t h = 1469598103934665603ull;
	for (size_t i = 0; i < n; ++i) {
		h ^= p[i];
		h *= 1099511628211ull;
	}
	return static_cast<size_t>(h);
}

}  // namespace

// ---- IPv4

IPv4 IPv4::fromBe32(uint32_t networkOrder) { return IPv4(ntohl(networkOrder)); }

uint32_t IPv4::be32() const { return htonl(host_); }

std::optional<IPv4> IPv4::parse(std::string_view text)
{
	// Done by hand so that the accepted form is plain to see and no
	// inet_aton-style leniency (hex, octal, short forms) creeps in.
	uint32_t value = 0;
	size_t pos = 0;
	for (int part = 0; part < 4; ++part) {
		if (part > 0) {
			if (pos >= text.size() || text[pos] != '.')
				return std::nullopt;
			++pos;
		}
		size_t start = pos;
		unsigned n = 0;
		// Stopping after three digits keeps n small, and a fourth digit is refused by the next
		// check: in "1234.1.1.1" the 4 stands where a dot is required.
		while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
			n = n * 10 + unsigned(text[pos] - '0');
			++pos;
		}
		// A leading zero is refused: some readers take "010" as octal.
		if (pos == start || n > 255 || (text[start] == '0' && pos - start > 1))
			return std::nullopt;
		value = (value << 8) | n;
	}
	// Text left after the fourth part, even a space or a dot, makes the whole address invalid.
	if (pos != text.size())
		return std::nullopt;
	return IPv4(value);
}

std::string IPv4::toString() const
{
	std::string out;
	appendDotted(out, host_);
	return out;
}

// ---- IPv6

IPv6 IPv6::mapped(IPv4 v4)
{
	// The first ten bytes stay zero, which isV4Mapped requires along with the two 0xff bytes.
	Bytes b{};
	b[10] = 0xff;
	b[11] = 0xff;
	uint32_t h = v4.host();
	b[12] = uint8_t(h >> 24);
	b[13] = uint8_t(h >> 16);
	b[14] = uint8_t(h >> 8);
	b[15] = uint8_t(h);
	return IPv6(b);
}

bool IPv6::isV4Mapped() const
{
	for (int i = 0; i < 10; ++i)
		if (bytes_[i])
			return false;
	return bytes_[10] == 0xff && bytes_[11] == 0xff;
}

std::optional<IPv4> IPv6::toV4() const
{
	if (!isV4Mapped())
		return std::nullopt;
	return IPv4::fromHost(
		uint32_t(bytes_[12]) << 24 | uint32_t(bytes_[13]) << 16 | uint32_t(bytes_[14]) << 8 | bytes_[15]);
}

std::optional<IPv6> IPv6::parse(std::string_view text)
{
	// The longest text form is "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255".
	char buf[INET6_ADDRSTRLEN];
	// inet_pton stops at a NUL, so an embedded one would let a valid beginning pass with anything
	// behind it. The size test leaves room for the terminator added below.
	if (text.empty() || text.size() >= sizeof buf || text.find('\0') != std::string_view::npos)
		return std::nullopt;
	std::memcpy(buf, text.data(), text.size());
	buf[text.size()] = '\0';
	Bytes b{};
	if (inet_pton(AF_INET6, buf, b.data()) != 1)
		return std::nullopt;
	return IPv6(b);
}

std::string IPv6::toString() const
{
	// Written out rather than left to inet_ntop, which prints the deprecated
	// IPv4-compatible form (::1.2.3.4) where RFC 5952 wants hex groups.
	std::string out;
	if (isV4Mapped()) {
		out = "::ffff:";
		// toV4 cannot be empty here, as it makes the same isV4Mapped test that led into this
		// branch.
		appendDotted(out, toV4()->host());
		return out;
	}
	unsigned groups[8];
	for (int i = 0; i < 8; ++i)
		groups[i] = unsigned(bytes_[2 * i]) << 8 | bytes_[2 * i + 1];

	// The first longest run of zero groups; a lone zero group stays as "0".
	int bestStart = -1, bestLen = 0;
	for (int i = 0; i < 8;) {
		if (groups[i] != 0) {
			++i;
			continue;
		}
		int start = i;
		while (i < 8 && groups[i] == 0)
			++i;
		// The strict comparison keeps the earlier of two equal runs: 2001:db8:0:0:1:0:0:1 is
		// written "2001:db8::1:0:0:1".
		if (i - start > bestLen) {
			bestStart = start;
			bestLen = i - start;
		}
	}
	if (bestLen < 2) {
		bestStart = -1;
		bestLen = 0;
	}

	for (int i = 0; i < 8; ++i) {
		if (i == bestStart) {
			out += "::";
			// Moves to the last group of the run; the loop's own increment then steps past it.
			i += bestLen - 1;
			continue;
		}
		// The "::" already supplies the colon before the group that follows it. Without a run the
		// sum is -1, which matches no index.
		if (i > 0 && i != bestStart + bestLen)
			out += ':';
		appendHexGroup(out, groups[i]);
	}
	return out;
}

// ---- MacAddress

std::optional<MacAddress> MacAddress::parse(std::string_view text)
{
	// Six pairs and five separators make 17 characters, so the fixed positions read below are all
	// inside the text.
	if (text.size() != 17)
		return std::nullopt;
	const char sep = text[2];
	if (sep != ':' && sep != '-')
		return std::nullopt;
	Bytes b{};
	for (size_t i = 0; i < 6; ++i) {
		size_t at = i * 3;
		// Each separator must equal the first, so a mix such as "00:11-22:33:44:55" is refused.
		if (i > 0 && text[at - 1] != sep)
			return std::nullopt;
		int byte = hexByteAt(text, at);
		if (byte < 0)
			return std::nullopt;
		b[i] = uint8_t(byte);
	}
	return MacAddress(b);
}

std::string MacAddress::toString() const
{
	std::string out;
	out.reserve(17);
	for (size_t i = 0; i < bytes_.size(); ++i) {
		if (i > 0)
			out += ':';
		appendHexByte(out, bytes_[i]);
	}
	return out;
}

}  // namespace zt

size_t std::hash<zt::IPv6>::operator()(const zt::IPv6& a) const noexcept
{
	// All the bytes go into the hash, so a mapped address and the plain IPv4 it stands for are not
	// interchangeable as keys.
	return zt::hashBytes(a.bytes().data(), a.bytes().size());
}

size_t std::hash<zt::MacAddress>::operator()(const zt::MacAddress& a) const noexcept
{
	return zt::hashBytes(a.bytes().data(), a.bytes().size());
}
