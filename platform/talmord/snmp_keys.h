// The SNMP client service [34]: its numbers and the keys of its requests and
// replies, as the server's SNMP refresher, probe and discovery send and read them.
#pragma once

#include <cstdint>

namespace talmord {

constexpr uint32_t kSnmpService = 34;
constexpr uint32_t kSnmpHandler = 2;  // [34, 2]: the same request, command or none
constexpr uint32_t kCmdSnmpRequest = 2;

// Request keys.
constexpr uint32_t kSnmpVersion = 100;       // u32: 0 version 1 (absent), 1 version 2c, 3 version 3
constexpr uint32_t kSnmpAddress = 101;       // be32: the agent
constexpr uint32_t kSnmpPort = 102;          // u32: UDP port, 161 when absent; above 65535 not a port
constexpr uint32_t kSnmpGetNext = 103;       // bool: get-next instead of get
constexpr uint32_t kSnmpVarbinds = 104;      // message[]: {1 OID} asked; in the reply the varbinds
constexpr uint32_t kSnmpCommunity = 5;       // string: community (v1, v2c) or user name (v3)
constexpr uint32_t kSnmpV3Security = 15;     // u32: 0 none, 1 authentication, 2 authentication and privacy
constexpr uint32_t kSnmpV3AuthMethod = 20;   // u32: 0 MD5, 1 SHA-1
constexpr uint32_t kSnmpV3AuthPass = 11;     // string
constexpr uint32_t kSnmpV3CryptMethod = 21;  // u32: 0 DES, 1 AES-128
constexpr uint32_t kSnmpV3CryptPass = 12;    // string
constexpr uint32_t kSnmpTries = 105;         // u32: tries of a request, 3 when absent
constexpr uint32_t kSnmpTryTimeout = 106;    // u32: ms one try waits, 3000 when absent

// Keys of one varbind.
constexpr uint32_t kVarOid = 1;       // u32[]
constexpr uint32_t kVarType = 2;      // u32: the ASN.1 tag below
constexpr uint32_t kVarNumber = 3;    // u32: INTEGER (two's complement), Counter32, Gauge32, TimeTicks, UInteger32
constexpr uint32_t kVarAddress = 4;   // be32: IpAddress
constexpr uint32_t kVarText = 5;      // string: OCTET STRING, Opaque (bytes as they came)
constexpr uint32_t kVarObjectId = 6;  // u32[]: OBJECT IDENTIFIER
constexpr uint32_t kVarNumber64 = 7;  // u64: Counter64

// ASN.1 tags of the varbind types.
constexpr uint32_t kTagInteger = 2;
constexpr uint32_t kTagOctetString = 4;
constexpr uint32_t kTagNull = 5;  // also what noSuchObject and noSuchInstance become
constexpr uint32_t kTagObjectId = 6;
constexpr uint32_t kTagIpAddress = 64;
constexpr uint32_t kTagCounter32 = 65;
constexpr uint32_t kTagGauge32 = 66;
constexpr uint32_t kTagTimeTicks = 67;
constexpr uint32_t kTagOpaque = 68;
constexpr uint32_t kTagCounter64 = 70;
constexpr uint32_t kTagUInteger32 = 71;

// The error text of a walk that ran past the agent's last object: callers
// treat it as the end of a table rather than as a failure.
constexpr const char* kNoSuchOid = "no such oid";

}  // namespace talmord
