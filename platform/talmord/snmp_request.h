// One request of the SNMP client service as read from the bus, checked and
// with every default filled in, before anything touches the network.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/courier/message.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

enum class SnmpVersion { V1, V2c, V3 };
enum class SnmpSecurity { None, Auth, AuthPriv };
enum class SnmpAuth { Md5, Sha1 };
enum class SnmpPrivacy { Des, Aes };

struct SnmpRequest {
	zt::Be32 address;
	uint16_t port = 161;
	bool getNext = false;
	std::vector<std::vector<uint32_t>> oids;
	SnmpVersion version = SnmpVersion::V1;
	std::string community = "public";  // the user name for version 3
	SnmpSecurity security = SnmpSecurity::None;
	SnmpAuth auth = SnmpAuth::Md5;
	std::string authPassword;
	SnmpPrivacy privacy = SnmpPrivacy::Des;
	std::string privPassword;
	uint32_t tries = kSnmpDefaultTries;
	uint32_t tryTimeoutMs = kSnmpDefaultTryTimeoutMs;
};

// Limits of what one request may ask.
constexpr size_t kMaxSnmpOids = 256;
constexpr size_t kMaxOidLength = 128;  // components of one OID
constexpr uint32_t kMaxSnmpTries = 10;
constexpr uint32_t kMaxTryTimeoutMs = 60000;
// All the tries of one request wait at most this long together by default
// (fewer tries when more would wait longer): a monitoring round waits no
// longer for a device, and a request holds its share of the service's slots
// meanwhile. talmord's --max-snmp-wait-s sets it.
constexpr uint32_t kMaxSnmpWaitMs = 60000;
constexpr size_t kMinV3Password = 8;  // shorter ones make no USM key

// The request, or the text of why it cannot be sent (missing or malformed
// keys, values out of range). Only the client's own fields are read. Its
// tries wait at most maxWaitMs together.
std::variant<SnmpRequest, std::string> readSnmpRequest(const zt::message& request, uint32_t maxWaitMs = kMaxSnmpWaitMs);

// "127.0.0.1:1161", for logs and error texts.
std::string snmpTargetText(const SnmpRequest& request);

}  // namespace talmord
