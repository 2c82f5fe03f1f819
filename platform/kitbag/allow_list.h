// The target networks a program may send probes, scans and datagrams to: a
// list of IPv4 and IPv6 networks ("127.0.0.0/8,::1"), loopback only unless
// told more. Everything outside is refused, so that a test never reaches a
// real network. talmord and probeagent read their --allow option with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kitbag/address.h"

namespace zt {

class AllowList {
public:
	// 127.0.0.0/8 and ::1.
	AllowList();

	// Comma-separated addresses, each with an optional "/prefix" (no prefix:
	// the single address; blanks around entries allowed). nullopt with the
	// reason in *error when an entry does not read, a prefix is out of range,
	// or the list is empty.
	static std::optional<AllowList> parse(std::string_view text, std::string* error);

	bool allows(const IPv4& address) const;
	bool allows(const IPv6& address) const;
	// The list in its text form, one network per entry ("127.0.0.0/8,::1/128").
	std::string text() const;
	// The refusal given for a target outside the list; it names the list.
	std::string refusal(const std::string& target) const;

private:
	struct Network {
		IPv6 base;            // IPv4 networks are kept as IPv4-mapped addresses
		uint32_t prefix = 0;  // leading bits that must match, over the 128 bits
		bool v4 = false;
	};
	std::vector<Network> networks_;
};

}  // namespace zt
