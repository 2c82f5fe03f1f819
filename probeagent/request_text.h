// Reading the agent's own fields of a request where the request holds them,
// in one pass and without copies: every probe reads its texts, patterns,
// target and flags once, and a lookup (or a copy) of each was a good share
// of the agent's work per probe. The request may be a message or a frame
// read in place (FlatView); both read alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/courier/flat_view.h"
#include "platform/courier/message.h"
#include "platform/wire/probe_agent_wire.h"

namespace probeagent {

// The fields of keys 1 to AGENT_PAYLOAD of one request, read as message::get
// reads them (a field of another kind reads as missing). Found in one walk
// over the first fields: a request keeps its fields in ascending key order,
// and the bus's own keys are far above these. Valid while the request is
// unchanged and in place.
class AgentFields {
public:
	explicit AgentFields(const zt::message& m)
	{
		for (const zt::message::Field& field : m) {
			if (field.key > AGENT_PAYLOAD)
				break;
			Value& v = fields_[field.key];
			v.kind = field.kind;
			if (const auto* text = std::get_if<std::string>(&field.value))
				v.bytes = *text;
			else if (const auto* number = std::get_if<uint32_t>(&field.value))
				v.word = *number;
			else if (const auto* flag = std::get_if<bool>(&field.value))
				v.word = *flag;
			else if (const auto* address = std::get_if<zt::Be32>(&field.value))
				v.word = address->value;
		}
	}
	explicit AgentFields(const zt::FlatView& view)
	{
		for (const zt::FlatView::Field& field : view.fields()) {
			if (field.key > AGENT_PAYLOAD)
				break;
			Value& v = fields_[field.key];
			v.kind = field.kind;
			switch (field.kind) {
			case zt::FieldKind::String:
			case zt::FieldKind::Raw:
				v.bytes = zt::FlatView::bytesOf(field);
				break;
			case zt::FieldKind::U32:
				v.word = zt::FlatView::u32Of(field);
				break;
			case zt::FieldKind::Bool:
				v.word = zt::FlatView::boolOf(field);
				break;
			case zt::FieldKind::Be32:
				v.word = zt::FlatView::be32Of(field).value;
				break;
			default:
				break;
			}
		}
	}

	// The bytes of a string or raw field; empty when missing.
	std::string_view text(uint32_t key) const
	{
		const Value& v = fields_[key];
		return v.kind == zt::FieldKind::String || v.kind == zt::FieldKind::Raw ? v.bytes : std::string_view();
	}
	uint32_t number(uint32_t key, uint32_t dflt = 0) const { return read(key, zt::FieldKind::U32, dflt); }
	bool flag(uint32_t key) const { return read(key, zt::FieldKind::Bool, 0) != 0; }
	uint32_t addressBe(uint32_t key) const { return read(key, zt::FieldKind::Be32, 0); }

private:
	// One field as read: its kind (none when missing), its bytes or its word.
	struct Value {
		zt::FieldKind kind{};
		uint32_t word = 0;
		std::string_view bytes;
	};
	uint32_t read(uint32_t key, zt::FieldKind kind, uint32_t dflt) const
	{
		const Value& v = fields_[key];
		return v.kind == kind ? v.word : dflt;
	}

	Value fields_[AGENT_PAYLOAD + 1];
};

}  // namespace probeagent
