// The text form of zt::message: one JSON object per message, keyed by field id,
// each value a one-member typed object ({"u32": 5}, {"str": "r1"}, ...). ztc,
// test logs and fixtures use it; the stored and transported form is flatten().
#pragma once

#include <string>
#include <string_view>

#include "platform/courier/message.h"

namespace zt {

// The message as one line of JSON, fields in key order, keys as lowercase hex
// ("0xfe0010"). A string field that is not valid UTF-8 is written as
// {"strhex": "..."}; inside {"str[]": [...]} such an element is the object
// {"strhex": "..."} in place of a JSON string.
std::string toJson(const message& m);
// The same, appended to out: many messages written into one buffer.
void appendJson(std::string& out, const message& m);

// Reads one message written as above; keys may also be decimal ("16646160").
// On failure returns false, leaves out empty and, when error is given, says
// which key and what was wrong. Messages nested deeper than message::kMaxDepth
// are refused.
bool fromJson(std::string_view text, message& out, std::string* error = nullptr);

}  // namespace zt
