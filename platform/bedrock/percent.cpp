/*
 * Decodes in one left-to-right pass, so decoded text is not decoded again: "%2541" gives "%41".
 */
#include "platform/bedrock/percent.h"

#include "platform/bedrock/hex.h"

namespace zt {

std::string percentDecode(std::string_view text, bool plusIsSpace)
{
	std::string out;
	out.reserve(text.size());
	for (size_t i = 0; i < text.size(); i++) {
		char c = text[i];
		int escaped = c == '%' ? hexByteAt(text, i + 1) : -1;
		if (escaped >= 0) {
			out += char(escaped);
			// The loop's own step passes the third character.
			i += 2;
		} else if (c == '+' && plusIsSpace) {
			out += ' ';
		} else {
			out += c;
		}
	}
	return out;
}

}  // namespace zt
