// The router services that talmord serves on the bus, as every party sees
// them: each service's bus number, its commands, the keys of its requests
// and replies and its error codes. talmord serves them; the server, the web
// applications and the tests ask them. These numbers are what routers send:
// never change one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wire/router_tables_wire.h"

namespace talmord {

// --- connection service [2]: management connections to other routers ---
constexpr uint32_t kConnectionService = 2;

// Commands on [2] itself.
constexpr uint32_t kConnCmdOpen = 1001;       // answered {OBJ_ID: connection id, kConnLoggedIn}
constexpr uint32_t kConnCmdClose = 1002;      // OBJ_ID: the connection id
constexpr uint32_t kConnCmdCloseMine = 1003;  // closes every connection of the sender's opener

// Keys of the open request.
constexpr uint32_t kConnAddress = 2;   // be32: the router's address
constexpr uint32_t kConnPort = 3;      // u32: its management port (default 8291)
constexpr uint32_t kConnSecure = 6;    // bool: asked for an encrypted link (in the reply: logged in already)
constexpr uint32_t kConnUser = 7;      // string
constexpr uint32_t kConnPassword = 8;  // string: never logged
constexpr uint32_t kConnLoggedIn = 6;  // bool in the open reply: false, the opener logs in itself

constexpr uint32_t kManagementPort = 8291;
// The error text of a request over a connection whose link ended.
constexpr const char* kLinkClosed = "link closed";

// --- login [13, 4]: what a management connection sends first ---
constexpr uint32_t kLoginService = 13;
constexpr uint32_t kLogin = 4;  // [13, 4]

// Keys of the login request (command 1).
constexpr uint32_t kCmdLogin = 1;
constexpr uint32_t kLoginUser = 1;      // string
constexpr uint32_t kLoginPassword = 3;  // string: never logged
constexpr uint32_t kLoginKind = 7;      // u32: 1 for a management login

constexpr const char* kLoginRefused = "invalid user name or password";
constexpr const char* kNotLoggedIn = "not logged in";

// The opener a sender path belongs to: its bus connection, and below the
// management port the session, as every session relays its far end's
// messages through that one bus connection. Empty for no sender. What one
// opener may hold (relayed links, batches) is bounded per opener.
inline std::vector<uint32_t> openerOf(const std::vector<uint32_t>& source)
{
	if (source.empty())
		return {};
	size_t length = source.front() == kLoginService && source.size() >= 2 ? 2 : 1;
	return std::vector<uint32_t>(source.begin(), source.begin() + long(length));
}

// --- resolver service [14] ---
constexpr uint32_t kResolverService = 14;
constexpr uint32_t kCmdResolveName = 3;
constexpr uint32_t kCmdResolveAddress = 4;
// What the resolver holds now: a reply with the counters below.
constexpr uint32_t kCmdResolverCounters = 0x70002;

// Keys of the requests and replies.
constexpr uint32_t kResolveServer = 1;      // be32: the DNS server to ask (optional)
constexpr uint32_t kResolvePort = 2;        // u32: its port, 0 or absent meaning 53
constexpr uint32_t kResolveName = 3;        // string: the name (command 3)
constexpr uint32_t kResolveAddress = 4;     // be32: the address (command 4)
constexpr uint32_t kResolvedNames = 5;      // string[]: the names found (command 4's reply)
constexpr uint32_t kResolvedAddresses = 6;  // be32[]: the addresses in answer order (command 3's reply)
// Keys of the counters reply.
constexpr uint32_t kResolverLookupsInFlight = 20;  // u32: look-ups of every service of talmord waiting for an answer
constexpr uint32_t kResolverHeapInUse = 21;        // u64: talmord's heap in use, bytes
constexpr uint32_t kResolverResident = 22;         // u64: talmord's resident memory, bytes

// --- IP service [20]: the router's tables, in router_tables_wire.h ---

// --- ping service [22] ---
constexpr uint32_t kPingService = 22;
constexpr uint32_t kCmdPing = 0x70001;
// What the service's socket has handed it since talmord started: a reply
// with the two counters below.
constexpr uint32_t kCmdPingCounters = 0x70002;

// Keys of the request and of the reply.
constexpr uint32_t kPingTarget = 1;    // be32: the host to ping
constexpr uint32_t kPingTimeout = 2;   // u32 ms: request only (default 1000)
constexpr uint32_t kPingSize = 3;      // u32: payload bytes sent (default 56) / received
constexpr uint32_t kPingRttMs = 4;     // u32: round trip, ms (reply)
constexpr uint32_t kPingTtl = 5;       // u32: TTL sent (default 64) / of the answer
constexpr uint32_t kPingRttUs = 7;     // u32: round trip, µs (reply)
constexpr uint32_t kPingFailure = 14;  // string: empty, "timeout" or the ICMP error (reply)
// Keys of the counters reply.
constexpr uint32_t kPingPacketsRead = 20;     // u64: packets read from the socket
constexpr uint32_t kPingPacketsNotOurs = 21;  // u64: of those, the ones that answered no echo in flight

// --- system service [24] ---
constexpr uint32_t kSystemService = 24;
constexpr uint32_t kResources = 2;  // handler number of the resource record

// Keys of the resource record.
constexpr uint32_t kResProcessor = 4;   // string: processor model
constexpr uint32_t kResFreeSpace = 11;  // u32: free space of the store, KiB
constexpr uint32_t kResVersion = 22;    // string: "<system version> (<kernel release>)"
constexpr uint32_t kResBoard = 25;      // string: board or machine name
constexpr uint32_t kResArch = 26;       // string: machine architecture ("x86_64", "mipsel", ...)

// Commands on [24] itself.
constexpr uint32_t kCmdReboot = 5;           // after an upgrade, or asked for
constexpr uint32_t kCmdRebootDowngrade = 9;  // after a downgrade

// A router's packages.
constexpr uint32_t kPackages = 23;           // [24, 23]
constexpr uint32_t kOldPackageService = 21;  // [21], routers of older versions
// Keys of a package item.
constexpr uint32_t kPackageName = 1;     // string
constexpr uint32_t kPackageVersion = 2;  // string
constexpr uint32_t kPackageBundle = 6;   // u32

// --- SNMP client service [34] ---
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
constexpr uint32_t kSnmpTries = 105;         // u32: tries of a request, kSnmpDefaultTries when absent
constexpr uint32_t kSnmpTryTimeout = 106;    // u32: ms one try waits, kSnmpDefaultTryTimeoutMs when absent

// What a request that names no tries or time-out gets, and what an SNMP
// profile starts with.
constexpr uint32_t kSnmpDefaultTries = 3;
constexpr uint32_t kSnmpDefaultTryTimeoutMs = 3000;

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

// --- e-mail service [40] ---
constexpr uint32_t kMailService = 40;
constexpr uint32_t kCmdSendMail = 123;

// Request keys.
constexpr uint32_t kMailServer = 1;       // be32: server address (when not 0)
constexpr uint32_t kMailTo = 2;           // string: one or more addresses, ',' or ';' between
constexpr uint32_t kMailFrom = 3;         // string
constexpr uint32_t kMailSubject = 4;      // string
constexpr uint32_t kMailBody = 5;         // string
constexpr uint32_t kMailPort = 7;         // u32: 0 for the mode's default
constexpr uint32_t kMailUser = 8;         // string: AUTH when not empty
constexpr uint32_t kMailPassword = 9;     // string; never logged
constexpr uint32_t kMailCc = 11;          // string array
constexpr uint32_t kMailServer6 = 12;     // addr6: server address (when not all zero)
constexpr uint32_t kMailTlsMode = 13;     // u32: kTlsNone, kTlsStartTls or kTlsWrapped
constexpr uint32_t kMailServerName = 14;  // string: server host name

constexpr uint32_t kTlsNone = 0;
constexpr uint32_t kTlsStartTls = 1;  // plain connection, then STARTTLS (required)
constexpr uint32_t kTlsWrapped = 2;   // TLS from the first byte (SMTPS)

// --- host service [48]: notification texts and router scripts ---
constexpr uint32_t kNotifyService = 48;

// Commands on [48] itself.
constexpr uint32_t kCmdRunScript = 1;
constexpr uint32_t kCmdNotifyText = 2;

// Request keys.
constexpr uint32_t kNotifyText = 101;     // string: the notification text, or the script
constexpr uint32_t kNotifyTimeout = 117;  // u32: the sender's patience, ms; nothing here waits
// Reply key of command 1.
constexpr uint32_t kScriptOutput = 1;  // string

// --- kid-control service [134, 3] ---
constexpr uint32_t kKidControlService = 134;
constexpr uint32_t kKidControlHandler = 3;
constexpr uint32_t kKidCmdQuery = 4;

// Query and reply keys.
constexpr uint32_t kKidAddress = 2;     // addr6: the client asked about
constexpr uint32_t kKidPauseEnd = 9;    // u32: end of the pause, uptime seconds; 0 none
constexpr uint32_t kKidBlocked = 101;   // bool
constexpr uint32_t kKidLimited = 102;   // bool
constexpr uint32_t kKidPaused = 103;    // bool
constexpr uint32_t kKidTimeLeft = 104;  // u32: end of the allowed time, uptime seconds; 0 none

// Error codes of the service.
constexpr uint32_t kKidErrDisabled = 0xfe0004;
constexpr uint32_t kKidErrDeviceNotFound = 0xfe0005;  // the router's internal error
constexpr uint32_t kKidErrNoUser = 0xfe0006;          // no user assigned to the device
constexpr uint32_t kKidErrUnknownAddress = 0xfe000b;

}  // namespace talmord
