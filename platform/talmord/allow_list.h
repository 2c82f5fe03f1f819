// The targets talmord may send probes, scans and SNMP requests to: a list of
// networks (IPv4 or IPv6 with a prefix length), loopback unless told otherwise.
// Everything outside is refused, so that a test never reaches a real network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kitbag/address.h"

namespace talmord {

class AllowList {
public:
	// 127.0.0.0/8 and ::1.
	AllowList();

	// Replaces the list with comma-separated networks: "10.1.0.0/16,::1,fd00::/8"
	// (no prefix: the single address). False, with *error set and the list as
	// it was, for anything that is not such a list.
	bool parse(const std::string& text, std::string* error);
	bool allows(const zt::IPv4& address) const;
	bool allows(const zt::IPv6& address) const;
	// The refusal every service gives for a target outside the list.
	static std::string refusal(const std::string& target);

private:
	struct Network {
		zt::IPv6 base;        // IPv4 networks held as mapped addresses
		uint32_t prefixBits;  // 0..128
	};
	std::vector<Network> networks_;
};

}  // namespace talmord
