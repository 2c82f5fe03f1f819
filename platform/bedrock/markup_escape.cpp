/*
 * Escapes text in one pass: each step takes a whole UTF-8 sequence, or a single byte when
 * unreadable input is let through, and writes it as a reference, as U+FFFD or unchanged.
 */
#include "platform/bedrock/markup_escape.h"

#include <cstdint>

namespace zt {

namespace {

// The length of the valid UTF-8 sequence at `i`, or 0.
size_t utf8Length(std::string_view text, size_t i)
{
	auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
	unsigned char lead = byte(i);
	// The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes; a stray
	// continuation byte such as 0x80 fits no pattern and gives 0.
	size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
	if (length == 0 || i + length > text.size())
		return 0;
	uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
	for (size_t k = 1; k < length; ++k) {
		if ((byte(i + k) & 0xc0) != 0x80)
			return 0;
		code = (code << 6) | (byte(i + k) & 0x3f);
	}
	// Indexed by length. A smaller code is an overlong form: C0 AF spells 0x2F in two bytes and is
	// refused.
	static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
	bool surrogate = code >= 0xd800 && code <= 0xdfff;
	return code < smallest[length] || code > 0x10ffff || surrogate ? 0 : length;
}

const char* reference(char c, const MarkupEscaping& how)
{
	switch (c) {
	case '&':
		return "&amp;";
	case '<':
		return "&lt;";
	case '>':
		return "&gt;";
	case '"':
		return "&quot;";
	case '\'':
		return "&#39;";
	case '\\':
		return how.backslash ? "&#92;" : nullptr;
	default:
		return nullptr;
	}
}

}  // namespace

std::string escapeMarkup(std::string_view text, MarkupEscaping how)
{
	// So that no text of an application or a browser makes a reply unreadable.
	static const char* const kReplacement = "\xef\xbf\xbd";
	std::string out;
	out.reserve(text.size());
	for (size_t i = 0; i < text.size();) {
		char c = text[i];
		size_t length = how.replaceUnreadable ? utf8Length(text, i) : 1;
		if (length == 0 ||
			(how.replaceUnreadable && static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
			out += kReplacement;
			// An invalid byte is skipped alone, so a valid character right after it survives.
			i += length ? length : 1;
			continue;
		}
		if (const char* entity = reference(c, how))
			out += entity;
		else
			out.append(text, i, length);
		i += length;
	}
	return out;
}

}  // namespace zt
