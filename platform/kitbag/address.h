// Network address values: IPv4, IPv6 and Ethernet MAC addresses with their
// text forms, ordering and hashing. Values only: no sockets, no name look-ups.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/courier/message.h"

namespace zt {

// An IPv4 address. Held in host order, so that the default ordering is the
// numeric one (10.0.0.2 < 10.0.0.10).
class IPv4 {
public:
	constexpr IPv4() = default;
	static constexpr IPv4 fromHost(uint32_t hostOrder) { return IPv4(hostOrder); }
	static IPv4 fromBe32(uint32_t networkOrder);
	static IPv4 fromBe32(Be32 v) { return fromBe32(v.value); }

	constexpr uint32_t host() const { return host_; }  // host order: 10.0.0.1 is 0x0a000001
	uint32_t be32() const;                             // network order, as sockets and the bus hold it
	Be32 toBe32() const { return Be32{be32()}; }

	// Dotted quad only: exactly four decimal parts 0-255, nothing else (no
	// signs, spaces, hex or octal, no short forms such as "10.1").
	static std::optional<IPv4> parse(std::string_view text);
	std::string toString() const;

	friend constexpr auto operator<=>(const IPv4&, const IPv4&) = default;

private:
	constexpr explicit IPv4(uint32_t hostOrder) : host_(hostOrder) {}
	uint32_t host_ = 0;  // host order
};

// An IPv6 address: sixteen bytes in network order, ordered bytewise.
class IPv6 {
public:
	using Bytes = std::array<uint8_t, 16>;

	constexpr IPv6() = default;
	constexpr explicit IPv6(const Bytes& networkOrder) : bytes_(networkOrder) {}
	explicit IPv6(const Addr6& a) : bytes_(a.bytes) {}
	// The IPv4-mapped address ::ffff:a.b.c.d.
	static IPv6 mapped(IPv4 v4);

	const Bytes& bytes() const { return bytes_; }
	Addr6 toAddr6() const { return Addr6{bytes_}; }
	bool isV4Mapped() const;
	// The embedded address of an IPv4-mapped address, nullopt for any other.
	std::optional<IPv4> toV4() const;

	// Any RFC 4291 text form, embedded dotted quad included. A zone suffix
	// ("fe80::1%eth0") is refused: it names an interface, not part of the address.
	static std::optional<IPv6> parse(std::string_view text);
	// The RFC 5952 form: lowercase, no leading zeros, the longest run of two or
	// more zero groups (the first on ties) as "::", IPv4-mapped as ::ffff:a.b.c.d.
	std::string toString() const;

	friend auto operator<=>(const IPv6&, const IPv6&) = default;

private:
	Bytes bytes_{};
};

// An Ethernet MAC address, six bytes in wire order, ordered bytewise.
class MacAddress {
public:
	static constexpr size_t kBytes = 6;
	using Bytes = std::array<uint8_t, kBytes>;

	constexpr MacAddress() = default;
	constexpr explicit MacAddress(const Bytes& b) : bytes_(b) {}

	const Bytes& bytes() const { return bytes_; }

	// "00:11:22:aa:bb:cc" or "00-11-22-AA-BB-CC", any case; two hex digits per
	// byte and one separator kind throughout.
	static std::optional<MacAddress> parse(std::string_view text);
	// Lowercase, colon separated.
	std::string toString() const;

	friend auto operator<=>(const MacAddress&, const MacAddress&) = default;

private:
	Bytes bytes_{};
};

}  // namespace zt

template <>
struct std::hash<zt::IPv4> {
	size_t operator()(const zt::IPv4& a) const noexcept { return std::hash<uint32_t>{}(a.host()); }
};

template <>
struct std::hash<zt::IPv6> {
	size_t operator()(const zt::IPv6& a) const noexcept;
};

template <>
struct std::hash<zt::MacAddress> {
	size_t operator()(const zt::MacAddress& a) const noexcept;
};
