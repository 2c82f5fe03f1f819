/*
 * Converts versions between the packed number and text, with one table of kind names serving both
 * directions. Printing looks the kind byte up in it, and parsing tries its texts as prefixes of
 * what follows the minor number. Parsing moves one position through the text and accepts it only
 * if that ends exactly at the end.
 */
#include "platform/kitbag/version.h"

#include <cstdio>

namespace zt {

namespace {

struct KindName {
	ReleaseKind kind;
	std::string_view text;
};

// The pre-release kinds and their text; the final kind has none.
constexpr KindName kKindNames[] = {
	{ReleaseKind::Alpha, "alpha"},
	{ReleaseKind::Beta, "beta"},
	{ReleaseKind::Candidate, "rc"},
};

// Reads one to three decimal digits at pos into out (0-255).
bool readNumber(std::string_view text, size_t& pos, uint8_t& out)
{
	size_t start = pos;
	unsigned n = 0;
	while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
		// A fourth digit fails here, so n never exceeds 999; 256 passes this test but fails the
		// range check below.
		if (pos - start == 3)
			return false;
		n = n * 10 + unsigned(text[pos++] - '0');
	}
	if (pos == start || n > 255)
		return false;
	out = uint8_t(n);
	return true;
}

}  // namespace

std::string version2string(uint32_t version)
{
	unsigned major = version >> 24;
	unsigned minor = (version >> 16) & 0xff;
	uint8_t kind = (version >> 8) & 0xff;
	unsigned number = version & 0xff;

	// Ample: the longest text, "255.255alpha255", takes 16 bytes with its NUL.
	char buf[32];
	for (const KindName& k : kKindNames) {
		if (kind == uint8_t(k.kind)) {
			std::snprintf(buf, sizeof buf, "%u.%u%.*s%u", major, minor, int(k.text.size()), k.text.data(), number);
			return buf;
		}
	}
	if (number == 0)
		std::snprintf(buf, sizeof buf, "%u.%u", major, minor);
	else
		std::snprintf(buf, sizeof buf, "%u.%u.%u", major, minor, number);
	return buf;
}

uint32_t string2version(std::string_view text)
{
	size_t pos = 0;
	uint8_t major = 0, minor = 0, number = 0;
	if (!readNumber(text, pos, major) || pos >= text.size() || text[pos] != '.')
		return 0;
	++pos;
	if (!readNumber(text, pos, minor))
		return 0;
	// "6.41" ends here and packs to 0x06296600.
	if (pos == text.size())
		return makeVersion(major, minor, ReleaseKind::Final, 0);

	std::string_view rest = text.substr(pos);
	ReleaseKind kind = ReleaseKind::Final;
	size_t skip = 0;
	if (rest[0] == '.') {
		skip = 1;
	} else {
		for (const KindName& k : kKindNames) {
			if (rest.starts_with(k.text)) {
				kind = k.kind;
				skip = k.text.size();
				break;
			}
		}
		if (skip == 0)
			return 0;
	}
	// For "6.41rc1" this moves pos from 4 to 6, where the number must start.
	pos += skip;
	if (!readNumber(text, pos, number) || pos != text.size())
		return 0;
	return makeVersion(major, minor, kind, number);
}

}  // namespace zt
