// Reading a text field of a request where the request holds it, without the
// copy that message::get makes: probes read their texts and patterns once per
// request, and a copy of each was an allocation per probe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/courier/message.h"

namespace probeagent {

// The bytes of a string or raw field, as get<std::string> reads them; empty
// when the field is missing or of another kind. Valid while m is unchanged.
inline std::string_view textField(const zt::message& m, uint32_t key)
{
	const zt::message::Field* field = m.find(key);
	const std::string* text = field ? std::get_if<std::string>(&field->value) : nullptr;
	return text ? std::string_view(*text) : std::string_view();
}

}  // namespace probeagent
