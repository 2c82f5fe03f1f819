/*
 * Compares a call's inputs with those of the last build and, when one differs, replaces the single
 * stored set and its flattened bytes.
 */
#include "platform/courierd/stamp_cache.h"

#include "platform/courier/keys.h"

namespace courierd {

const zt::FlatView& StampCache::stampsFor(uint64_t connection, const Path& to, const zt::FlatView& frame,
	uint32_t senderNumber, const Identity& sender, std::optional<uint32_t> via)
{
	const zt::FlatView::Field* sourceField = frame.find(zt::SYS_SOURCE);
	// A frame without SYS_SOURCE counts as an empty one.
	std::string_view source = sourceField ? sourceField->flat : std::string_view();
	if (built_ && connection == connection_ && to == to_ && source == source_ && senderNumber == senderNumber_ &&
		via == via_)
		return stamps_;

	zt::message stamps = forwardStamps(to, frame.getU32Array(zt::SYS_SOURCE), senderNumber, sender);
	if (via)
		stamps.insert(zt::BUS_VIA, *via);
	flat_.clear();
	stamps.flattenTo(flat_);
	stamps_.open(flat_);
	built_ = true;
	connection_ = connection;
	to_ = to;
	// source is a view of the frame's field, so it must be copied to outlive the frame.
	source_.assign(source);
	senderNumber_ = senderNumber;
	via_ = via;
	return stamps_;
}

}  // namespace courierd
