/*
 * Rewrites the object ids inside a message through a function the caller supplies, guided by tags
 * that hold both a field's key and the shape of its value. talLinksOf picks the table rows for one
 * handler path, and a row's idKey and innerKey are what translateIds takes. Plain ids and id
 * arrays go straight to translateField; for nested messages it runs on each element.
 */
#include "server/link/handler_links.h"

namespace {

bool isId(uint32_t id) { return id != 0 && id != 0xffffffff; }

// A field whose value is of another type is left alone and still gives true: false speaks only of
// the tag.
bool translateField(zt::message& msg, uint32_t tag, const std::function<uint32_t(uint32_t)>& map)
{
	uint32_t key = tag & kTalLinkKeyMask;
	switch (tag & kTalLinkKindMask) {
	case kTalLinkSingleId:
		if (msg.kind(key) == zt::FieldKind::U32) {
			uint32_t id = msg.get<uint32_t>(key);
			if (isId(id))
				msg.insert(key, map(id));
		}
		return true;
	case kTalLinkIdArray:
		if (msg.kind(key) == zt::FieldKind::U32Array) {
			std::vector<uint32_t> ids = msg.get<std::vector<uint32_t>>(key);
			for (uint32_t& id : ids)
				if (isId(id))
					id = map(id);
			msg.insert_vector(key, std::move(ids));
		}
		return true;
	default:
		return false;
	}
}

}  // namespace

// For example, 0xa800002e splits into kind 0xa8000000 and key 0x2e: that field holds messages, and
// the inner tag 0x08000003 finds a single id under key 3 of each.
const std::vector<TalHandlerLink> talHandlerLinks = {
	{{20, 1}, {20, 0}, 0x08000005, 0},
	{{20, 1}, {20, 0}, 0x0800000a, 0},
	{{20, 8}, {20, 0}, 0x08000003, 0},
	{{10, 1}, {20, 0}, 0x08000004, 0},
	{{44, 1}, {20, 0}, 0x08000003, 0},
	{{44, 1}, {20, 0}, 0x0800003c, 0},
	{{44, 1}, {20, 0}, 0xa800002e, 0x08000003},
	{{44, 1}, {44, 102}, 0x08000024, 0},
	{{20, 9}, {20, 0}, 0xa8000072, 0x08000005},
	{{20, 9}, {20, 0}, 0x08000074, 0},
	{{20, 9}, {20, 9}, 0x08000001, 0},
	{{20, 9}, {20, 10}, 0x0800000a, 0},
	{{20, 9}, {20, 10}, 0x0800004b, 0},
	{{20, 9}, {20, 10}, 0x08000055, 0},
	{{23, 1}, {84, 2}, 0x0800007a, 0},
	{{23, 1}, {20, 9}, 0x08000080, 0},
	{{23, 1}, {23, 0}, 0x08000079, 0},
	{{23, 1}, {23, 6}, 0x88000011, 0},
	{{23, 1}, {23, 9}, 0x08000010, 0},
	{{23, 1}, {23, 0}, 0x08000066, 0},
	{{88, 1}, {20, 0}, 0x08000002, 0},
};

std::vector<TalHandlerLink> talLinksOf(const std::vector<uint32_t>& path)
{
	std::vector<TalHandlerLink> out;
	for (const TalHandlerLink& link : talHandlerLinks)
		if (link.mirroredPath == path)
			out.push_back(link);
	return out;
}

bool translateIds(zt::message& msg, uint32_t key, uint32_t inner, const std::function<uint32_t(uint32_t)>& map)
{
	if ((key & kTalLinkKindMask) != kTalLinkNestedIds)
		return translateField(msg, key, map);
	// Checked before anything is read, so a refusal leaves msg as it was and the loop below can
	// ignore translateField's result.
	if ((inner & kTalLinkKindMask) != kTalLinkSingleId && (inner & kTalLinkKindMask) != kTalLinkIdArray)
		return false;
	uint32_t field = key & kTalLinkKeyMask;
	if (msg.kind(field) != zt::FieldKind::MessageArray)
		return true;
	std::vector<zt::message> nested = msg.get<std::vector<zt::message>>(field);
	for (zt::message& m : nested)
		translateField(m, inner, map);
	msg.insert_vector(field, std::move(nested));
	return true;
}
