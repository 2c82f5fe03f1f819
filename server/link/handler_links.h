// The id links between mirrored router handlers: objects of one handler hold,
// in a field, ids of objects of another (an address names its interface).
// A mirror gives router objects ids of its own, so such fields are translated
// on the way from a router and back.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/courier/message.h"

// One id link: ids found under idKey in objects of mirroredPath refer to
// objects of referencedPath. The top five bits of idKey give the value's kind
// (see kTalLink*), the low 27 bits the message key; innerKey is used only by
// kTalLinkNestedIds.
struct TalHandlerLink {
	std::vector<uint32_t> mirroredPath;
	std::vector<uint32_t> referencedPath;
	uint32_t idKey;
	uint32_t innerKey;
};

constexpr uint32_t kTalLinkKeyMask = 0x07ffffff;
constexpr uint32_t kTalLinkKindMask = 0xf8000000;
constexpr uint32_t kTalLinkSingleId = 0x08000000;
constexpr uint32_t kTalLinkIdArray = 0x88000000;
constexpr uint32_t kTalLinkNestedIds = 0xa8000000;

extern const std::vector<TalHandlerLink> talHandlerLinks;
// The rows of talHandlerLinks whose mirrored path is path, in table order.
std::vector<TalHandlerLink> talLinksOf(const std::vector<uint32_t>& path);

// Replaces every id of msg's field named by the tagged key (and inner key)
// with map(id); ids 0 and 0xffffffff mean none and stay. False, with msg
// unchanged, for a tag of another kind.
bool translateIds(zt::message& msg, uint32_t key, uint32_t inner, const std::function<uint32_t(uint32_t)>& map);
