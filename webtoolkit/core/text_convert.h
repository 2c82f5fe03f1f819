// The small text-to-number conversions the toolkit reads property values and
// browser input with. Each accepts surrounding blanks and never throws.
#pragma once

#include <string>

namespace ovk {

// "true", "yes", "on" (any case) or a non-zero decimal number.
bool str2bool(const std::string& text);
// A signed decimal number, clamped to int; 0 for text that is no number.
int str2i(const std::string& text);
// An unsigned decimal number; 0 for text that is no number or is negative.
unsigned str2u(const std::string& text);

}  // namespace ovk
