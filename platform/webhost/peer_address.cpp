#include "platform/webhost/peer_address.h"

#include <netinet/in.h>

#include <cstring>

#include "platform/kitbag/address.h"

IPAddr6 addressOf(const sockaddr* address)
{
	if (!address)
		return {};
	if (address->sa_family == AF_INET) {
		auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
		return IPAddr6(zt::IPv6::mapped(zt::IPv4::fromBe32(v4->sin_addr.s_addr)).toAddr6());
	}
	if (address->sa_family == AF_INET6) {
		zt::Addr6 bytes;
		// sin6_addr already holds its 16 bytes in network order; port and scope are dropped.
		std::memcpy(bytes.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
		return IPAddr6(bytes);
	}
	return {};
}
