// Reading the agent's own fields of a request where the request holds them,
// in one pass and without copies: every probe reads its texts, patterns,
// target and flags once, and a lookup (or a copy) of each was a good share
// of the agent's work per probe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/courier/message.h"
#include "platform/wire/probe_agent_wire.h"

namespace probeagent {

// The fields of keys 1 to AGENT_PAYLOAD of one message, read as message::get
// reads them (a field of another kind reads as missing). Found in one walk
// over the first fields: a message keeps its fields in ascending key order,
// and the bus's own keys are far above these. Valid while m is unchanged.
class AgentFields {
public:
	explicit AgentFields(const zt::message& m)
	{
		for (const zt::message::Field& field : m) {
			if (field.key > AGENT_PAYLOAD)
				break;
			fields_[field.key] = &field;
		}
	}

	// The bytes of a string or raw field; empty when missing.
	std::string_view text(uint32_t key) const
	{
		const zt::message::Field* field = fields_[key];
		const std::string* text = field ? std::get_if<std::string>(&field->value) : nullptr;
		return text ? std::string_view(*text) : std::string_view();
	}
	uint32_t number(uint32_t key, uint32_t dflt = 0) const { return read<uint32_t>(key, zt::FieldKind::U32, dflt); }
	bool flag(uint32_t key) const { return read<bool>(key, zt::FieldKind::Bool, false); }
	uint32_t addressBe(uint32_t key) const { return read<zt::Be32>(key, zt::FieldKind::Be32, zt::Be32{}).value; }

private:
	template <class V>
	V read(uint32_t key, zt::FieldKind kind, V dflt) const
	{
		const zt::message::Field* field = fields_[key];
		const V* value = field && field->kind == kind ? std::get_if<V>(&field->value) : nullptr;
		return value ? *value : dflt;
	}

	const zt::message::Field* fields_[AGENT_PAYLOAD + 1] = {};
};

}  // namespace probeagent
