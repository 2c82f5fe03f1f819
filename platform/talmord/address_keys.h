// The address list of the IP service, [20, 1]: the keys of one item, as
// talmord serves the host's addresses and as the server reads them back (its
// own (address, mask) pairs, and each address's interface for the MAC table).
#pragma once

#include <cstdint>

namespace talmord {

constexpr uint32_t kIpService = 20;
constexpr uint32_t kAddresses = 1;  // handler number of the address list

// Keys of an address item (besides OBJ_ID, from 1, and OBJ_NAME, the interface).
constexpr uint32_t kAddrAddress = 1;    // be32: the address
constexpr uint32_t kAddrNetmask = 2;    // be32
constexpr uint32_t kAddrNetwork = 3;    // be32: address & netmask
constexpr uint32_t kAddrBroadcast = 4;  // be32
constexpr uint32_t kAddrInterface = 5;  // u32: interface index

}  // namespace talmord
