// Routing replies back to their requests.
#include "platform/courier/reply_route.h"

#include <variant>

#include "platform/courier/keys.h"

namespace zt {

namespace {

// The field's value when it is of the kind, else the default: as message::get reads it.
template <class V>
V fieldValueOf(const message::Field& field, FieldKind kind, V dflt = V())
{
	const V* value = field.kind == kind ? std::get_if<V>(&field.value) : nullptr;
	return value ? *value : dflt;
}

}  // namespace

ReplyRoute ReplyRoute::of(const message& request)
{
	// One walk over the fields rather than a lookup of each: a handler
	// answering later takes a route for every request it keeps.
	ReplyRoute route;
	for (const message::Field& field : request) {
		switch (field.key) {
		case SYS_SOURCE:
			if (const auto* path = std::get_if<std::vector<uint32_t>>(&field.value);
				path && field.kind == FieldKind::U32Array)
				route.to = *path;
			break;
		case SYS_REQID:
			route.requestId = fieldValueOf<uint32_t>(field, FieldKind::U32);
			break;
		case SYS_COMMAND:
			route.command = fieldValueOf<uint32_t>(field, FieldKind::U32);
			break;
		case BUS_VIA:
			// Lets the broker stamp the reply with the number the request was
			// sent to, which is the only source the requester accepts.
			route.via = fieldValueOf<uint32_t>(field, FieldKind::U32);
			break;
		case SYS_WANTS_REPLY:
			route.wanted = fieldValueOf<bool>(field, FieldKind::Bool);
			break;
		}
	}
	return route;
}

ReplyRoute ReplyRoute::of(const FlatView& request)
{
	// The keys a route takes are the system's own, at the end of the fields.
	ReplyRoute route;
	const auto& fields = request.fields();
	for (auto it = fields.rbegin(); it != fields.rend() && it->key >= SYS_SOURCE; ++it) {
		switch (it->key) {
		case SYS_SOURCE:
			if (it->kind == FieldKind::U32Array)
				FlatView::wordsOf(*it, route.to);
			break;
		case SYS_REQID:
			route.requestId = it->kind == FieldKind::U32 ? FlatView::u32Of(*it) : 0;
			break;
		case SYS_COMMAND:
			route.command = it->kind == FieldKind::U32 ? FlatView::u32Of(*it) : 0;
			break;
		case BUS_VIA:
			route.via = it->kind == FieldKind::U32 ? FlatView::u32Of(*it) : 0;
			break;
		case SYS_WANTS_REPLY:
			route.wanted = it->kind == FieldKind::Bool && FlatView::boolOf(*it);
			break;
		}
	}
	return route;
}

void ReplyRoute::writeReply(FlatWriter& reply, const std::vector<uint32_t>& from, uint32_t code,
	std::string_view text) const
{
	reply.u32Array(SYS_TO, to);
	reply.u32Array(SYS_SOURCE, from);
	reply.boolean(SYS_IS_REPLY, true);
	reply.u32(SYS_REQID, requestId);
	reply.u32(SYS_COMMAND, command);
	if (code) {
		reply.u32(SYS_ERROR, code);
		reply.string(SYS_ERROR_TEXT, text);
	}
	if (via)
		reply.u32(BUS_VIA, *via);
	reply.finish();
}

void ReplyRoute::address(message& reply, std::vector<uint32_t> from) &&
{
	// The fields added here, at most: the storage grows once.
	reply.reserve(reply.size() + 7);
	reply.insert_vector(SYS_TO, std::move(to));
	reply.insert_vector(SYS_SOURCE, std::move(from));
	reply.insert(SYS_IS_REPLY, true);
	reply.insert(SYS_REQID, requestId);
	reply.insert(SYS_COMMAND, command);
	reply.remove(SYS_WANTS_REPLY);
	if (via)
		reply.insert(BUS_VIA, *via);
}

}  // namespace zt
