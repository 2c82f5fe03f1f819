// IPAddr6: a peer's network address as the host hands it to servlets, always
// in IPv6 form (an IPv4 peer is held as its IPv4-mapped address).
#pragma once

#include <string>

#include "platform/courier/message.h"

class IPAddr6 {
public:
	IPAddr6() = default;
	explicit IPAddr6(const zt::Addr6& address) : address_(address) {}

	// The text of the address; with plainV4 an IPv4-mapped address shows as
	// "a.b.c.d" instead of "::ffff:a.b.c.d".
	std::string str(bool plainV4 = false) const;
	const zt::Addr6& addr6() const { return address_; }

private:
	zt::Addr6 address_{};
};
