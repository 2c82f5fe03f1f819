// Field type codes, flags and masks of the object model, and the storage each
// type code gives a field inside an object.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/object/refobject.h"
#include "base/object/shared_bytes.h"
#include "platform/courier/keys.h"

class BaseObject;

// How a field's value is stored and carried. The numbers are part of stored
// data (version-1 databases carry them): never renumber.
enum PropertyType : uint32_t {
	PROP_BOOL = 1000,         // bool
	PROP_U32 = 1001,          // uint32_t
	PROP_U64 = 1003,          // uint64_t
	PROP_STRING = 1004,       // std::string
	PROP_RAW = 1005,          // Bytes, or SharedBytes where the field is registered so
	PROP_U32_LIST = 1006,     // std::vector<uint32_t>
	PROP_U64_LIST = 1007,     // std::vector<uint64_t>
	PROP_STRING_LIST = 1008,  // std::vector<std::string>
	PROP_ID = 1009,           // uint32_t object id, BADID for none
	PROP_COLOR = 1010,        // uint32_t 0xBBGGRR
	PROP_DATE = 1011,         // uint32_t seconds since 1970
	PROP_NONE = 1012,         // no storage of its own
	PROP_IP = 1013,           // uint32_t IPv4 address, network order
	PROP_IP_RANGE = 1014,     // IpRange
	PROP_IP_LIST = 1015,      // std::vector<uint32_t>, network order
	PROP_OBJECT = 1016,       // ref<BaseObject>
	PROP_OBJECT_LIST = 1017,  // std::vector<ref<BaseObject>>
	PROP_IP6 = 1018,          // Ip6
};
// The adders' "use your default type code".
constexpr uint32_t PROP_DEFAULT_TYPE = 0xffffffff;

// Field flags.
constexpr uint32_t PROP_FLAG_STATUS = 2;             // computed by the server: shown, not stored or set
constexpr uint32_t PROP_FLAG_CONFIG = 4;             // stored, shown and set by clients
constexpr uint32_t PROP_FLAG_INTERNAL = 0x80000000;  // stored, never shown to clients

// Masks: an operation takes the fields whose flags share a bit with its mask.
constexpr uint32_t MASK_CLIENT = 5;          // what clients send; undo records, copies
constexpr uint32_t MASK_READ = 7;            // what clients read by default
constexpr uint32_t MASK_STORE = 0x80000005;  // database rows
constexpr uint32_t MASK_DELTA = 0x20000;     // with a mask: only what changed since the last such save

using zt::BADID;
using zt::NO_COUNT;

using Bytes = std::string;  // PROP_RAW storage: opaque bytes
using Ip6 = std::array<uint8_t, 16>;

// PROP_IP_RANGE storage: two IPv4 addresses in network order.
struct IpRange {
	uint32_t first = 0;
	uint32_t second = 0;
	friend bool operator==(const IpRange&, const IpRange&) = default;
};
