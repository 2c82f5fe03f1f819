// The network namespace some black-box tests run talmord in: loopback, and
// a bridge without ports on which 198.51.100.2 has a fixed neighbour entry,
// so that echoes to it leave and are never answered (no ARP failure, no ICMP
// error).
#pragma once

namespace wardex::test {

inline constexpr const char* kSilentHostNetwork =
	"ip link set lo up && ip link add sh0 type bridge && ip addr add 198.51.100.1/24 dev sh0 && "
	"ip link set sh0 up && ip neigh add 198.51.100.2 lladdr 02:00:00:00:00:02 dev sh0 nud permanent";

}  // namespace wardex::test
