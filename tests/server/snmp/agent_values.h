// The OIDs the SNMP tests ask an agent for and the values it answers with.
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <string>
#include <vector>

namespace snmptest {

using Oid = std::vector<uint32_t>;

inline Oid operator+(Oid a, const Oid& b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// The address of the device the fake agent answers for, in network order.
inline const uint32_t kDevice = htonl(0x7f000001);

inline const Oid kSysName = {1, 3, 6, 1, 2, 1, 1, 5, 0};
inline const Oid kIfDescr = {1, 3, 6, 1, 2, 1, 2, 2, 1, 2};
inline const Oid kIpTable = {1, 3, 6, 1, 2, 1, 4, 20, 1};
inline const Oid kArpTable = {1, 3, 6, 1, 2, 1, 4, 22, 1};

// A locally administered MAC address that ends in last.
inline std::string mac(uint8_t last) { return std::string("\x02\x00\x00\x00\x00", 5) + char(last); }

}  // namespace snmptest
