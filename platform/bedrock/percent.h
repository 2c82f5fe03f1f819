// Percent-encoded text (URL paths, queries and form values): the one decoder.
#pragma once

#include <string>
#include <string_view>

namespace zt {

// Percent-decodes text, with '+' as a blank when plusIsSpace; an escape that
// is not '%' and two hex digits stays as written.
std::string percentDecode(std::string_view text, bool plusIsSpace);

}  // namespace zt
