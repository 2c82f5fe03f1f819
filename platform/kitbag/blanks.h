// Texts read from outside (header values, list entries, configuration
// lines) are compared without the blanks around them.
#pragma once

#include <string_view>

namespace zt {

// text without the spaces and tabs at its ends.
inline std::string_view trimmedBlanks(std::string_view text)
{
	size_t first = text.find_first_not_of(" \t");
	if (first == std::string_view::npos)
		return {};
	return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace zt
