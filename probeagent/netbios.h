// The NETBIOS node-status exchange (RFC 1002 NBSTAT on UDP port 137): the
// 50-byte query for the wildcard name and the reader of the answer, which
// yields the host's first unique and first group name. Bytes only, no sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace probeagent {

constexpr uint16_t kNetbiosPort = 137;
constexpr size_t kNetbiosQueryBytes = 50;

// The node-status query with the given transaction id (big-endian on the wire).
std::string netbiosQuery(uint16_t transactionId);

struct NetbiosAnswer {
	uint16_t transactionId = 0;
	std::string uniqueName;  // first unique name, "" when none
	std::string groupName;   // first group name, "" when none
};

struct NetbiosParse {
	std::optional<NetbiosAnswer> answer;  // set when the datagram is a usable answer
	// Otherwise why it was dropped, as the log line to write ("NETBIOS: ...");
	// empty for the drops that are not worth a line.
	std::string problem;
};

NetbiosParse parseNetbiosReply(std::string_view datagram);

}  // namespace probeagent
