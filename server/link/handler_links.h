// The id links between mirrored router handlers: objects of one handler hold,
// in a field, ids of objects of another (an address names its interface).
// A mirror gives router objects ids of its own, so such fields are translated
// on the way from a router and back. A key tag is a message key in its low
// 27 bits and a kind in its top five.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/courier/message.h"

constexpr uint32_t kLinkKindMask = 0xf8000000;
constexpr uint32_t kLinkKeyMask = 0x07ffffff;
constexpr uint32_t kLinkOneId = 0x08000000;      // the key holds one u32 id
constexpr uint32_t kLinkIdArray = 0x88000000;    // the key holds u32 ids
constexpr uint32_t kLinkNestedIds = 0xa8000000;  // the key holds messages whose inner key holds the ids

struct HandlerLink {
	std::vector<uint32_t> mirrored;    // objects of this handler...
	std::vector<uint32_t> referenced;  // ...hold ids of objects of this one
	uint32_t key;                      // tagged key of the field
	uint32_t inner;                    // tagged key inside the nested messages (kLinkNestedIds), else 0
};

// The table, in its fixed order.
const std::vector<HandlerLink>& handlerLinks();
// The rows for objects of the handler at path, in table order.
std::vector<HandlerLink> handlerLinksOf(const std::vector<uint32_t>& path);

// Replaces every id of msg's field named by key (and inner) with map(id);
// ids 0 and 0xffffffff mean none and stay. False, with msg unchanged, for a
// tag of another kind.
bool translateIds(zt::message& msg, uint32_t key, uint32_t inner, const std::function<uint32_t(uint32_t)>& map);
