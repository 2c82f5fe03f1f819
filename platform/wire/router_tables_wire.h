// The rows of a router's own tables on its IP service [20], as talmord
// serves the host's and managed routers send theirs: the interface list
// [20, 0], the address list [20, 1], the MAC (ARP) table [20, 8], the DHCP
// leases [23, 1], and the flags any router row may carry. talmord writes rows by these keys; the
// schema's Talmor kinds and the server's MAC mappings read them. They are
// what routers send: never change one.
#pragma once

#include <cstdint>
#include <vector>

namespace talmord {

constexpr uint32_t kIpService = 20;

// Flags a router row may carry (bool, or a text for the comment).
constexpr uint32_t kRowDynamic = 0xfe0007;  // learnt, not set by hand
// The entry is not resolved (yet). Present only when true: readers skip
// every row that carries the key at all.
constexpr uint32_t kRowInvalid = 0xfe0008;
constexpr uint32_t kRowComment = 0xfe0009;   // string
constexpr uint32_t kRowDisabled = 0xfe000a;  // administratively off

// --- interface list [20, 0] ---
constexpr uint32_t kInterfacesHandler = 0;  // handler number on the IP service
// The list's path on the bus, relative to the router.
inline const std::vector<uint32_t> kInterfacesPath = {kIpService, kInterfacesHandler};

// Keys of an interface row (besides OBJ_ID, the interface index, and
// OBJ_NAME), the router's own numbers.
constexpr uint32_t kIfType = 0x10001;     // u32: link type (ARPHRD_*)
constexpr uint32_t kIfName = 0x10006;     // string: the name again, under the router's key
constexpr uint32_t kIfRunning = 0x1000e;  // bool: the link has a carrier
constexpr uint32_t kIfMtu = 0x10064;      // u32: bytes
constexpr uint32_t kIfHardware = 1001;    // raw: the link-layer (MAC) address, empty when none
constexpr uint32_t kIfDisabled = kRowDisabled;
constexpr uint32_t kIfInOctets = 0x100fc;  // u64 counters, since the interface came up
constexpr uint32_t kIfOutOctets = 0x100fd;
constexpr uint32_t kIfInPackets = 0x100fe;
constexpr uint32_t kIfOutPackets = 0x100ff;
constexpr uint32_t kIfInDiscards = 0x100f8;  // u32 counters (the low 32 bits)
constexpr uint32_t kIfOutDiscards = 0x100f9;
constexpr uint32_t kIfInErrors = 0x100fa;
constexpr uint32_t kIfOutErrors = 0x100fb;

// --- address list [20, 1] ---
constexpr uint32_t kAddresses = 1;  // handler number of the address list
// The list's path on the bus, relative to the router.
inline const std::vector<uint32_t> kAddressesPath = {kIpService, kAddresses};

// Keys of an address item (besides OBJ_ID, from 1, and OBJ_NAME, the interface).
constexpr uint32_t kAddrAddress = 1;    // be32: the address
constexpr uint32_t kAddrNetmask = 2;    // be32
constexpr uint32_t kAddrNetwork = 3;    // be32: address & netmask
constexpr uint32_t kAddrBroadcast = 4;  // be32
constexpr uint32_t kAddrInterface = 5;  // u32: interface index

// --- MAC table [20, 8]: the ARP table's rows ---
constexpr uint32_t kMacTableHandler = 8;  // handler number on the IP service

// Keys of a MAC table item (besides OBJ_ID).
constexpr uint32_t kMacAddress = 1;    // be32: the IPv4 address
constexpr uint32_t kMacHardware = 2;   // raw: the six bytes of the MAC address
constexpr uint32_t kMacInterface = 3;  // u32: interface index ([20, 0] id), 0 when unknown
constexpr uint32_t kMacDynamic = kRowDynamic;
constexpr uint32_t kMacInvalid = kRowInvalid;

// --- DHCP service [23]: the leases at [23, 1] ---
constexpr uint32_t kDhcpService = 23;
constexpr uint32_t kLeases = 1;  // handler number of the lease list

// Keys of a lease item (besides OBJ_ID).
constexpr uint32_t kLeaseAddress = 111;  // be32: the leased address
constexpr uint32_t kLeaseMac = 112;      // raw: the client's six MAC bytes

}  // namespace talmord
