// The target addresses the agent may send probes and datagrams to: a list of
// IPv4 and IPv6 networks ("127.0.0.0/8,::1"), loopback only unless told more.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kitbag/address.h"

namespace probeagent {

class AllowList {
public:
	// 127.0.0.0/8 and ::1.
	static AllowList loopback();
	// Comma-separated addresses, each with an optional "/prefix" (blanks
	// around entries allowed). nullopt with the reason in *error when an entry
	// does not read, a prefix is out of range, or the list is empty.
	static std::optional<AllowList> parse(std::string_view text, std::string* error);

	bool allows(const zt::IPv4& address) const;
	bool allows(const zt::IPv6& address) const;
	// The list in its text form, one network per entry ("127.0.0.0/8,::1/128").
	std::string text() const;

private:
	struct Network {
		zt::IPv6 base;       // IPv4 networks are kept as IPv4-mapped addresses
		unsigned prefix = 0; // leading bits that must match, over the 128 bits
		bool v4 = false;
	};
	bool contains(const zt::IPv6& address) const;
	std::vector<Network> networks_;
};

}  // namespace probeagent
