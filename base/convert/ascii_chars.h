// Character classes of the C locale, for parsers whose result must not
// depend on the locale the process runs in.
#pragma once

namespace ascii {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The white space of isspace() in the C locale: blank, \t \n \v \f \r.
constexpr bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace ascii
