/*
 * Prints an address, falling back to IPv6 text when no IPv4 form exists.
 */
#include "platform/webhost/ip_addr6.h"

#include "platform/kitbag/address.h"

std::string IPAddr6::str(bool plainV4) const
{
	zt::IPv6 address(address_);
	if (plainV4) {
		if (auto v4 = address.toV4())
			return v4->toString();
	}
	return address.toString();
}
