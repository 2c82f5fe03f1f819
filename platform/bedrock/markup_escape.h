// Text made safe to stand in HTML or XML, as element content or as a quoted
// attribute value: the one writer of markup character references.
#pragma once

#include <string>
#include <string_view>

namespace zt {

struct MarkupEscaping {
	// "\" as "&#92;" too, for pages whose text a script may read back.
	bool backslash = false;
	// Characters XML cannot carry (controls other than tab and line ends,
	// bytes that are not UTF-8) as U+FFFD; otherwise they pass as they are.
	bool replaceUnreadable = true;
};

// The text with "&", "<", ">", '"' and "'" written as character references,
// and what `how` adds.
std::string escapeMarkup(std::string_view text, MarkupEscaping how = {});

}  // namespace zt
