/*
 * Converts between version text and its packed 32-bit form, whose kind letters a, b, c and f rise
 * from alpha to final, so plain integer comparison orders releases. Both directions take their
 * words from one function, which keeps them in step. Parsing reads major and minor, then a patch
 * level or a word with an optional number, and must use up the text.
 */
#include "installer/versions.h"

#include <cstdio>
#include <cstring>

namespace installer {

namespace {

const char* kindWord(unsigned kind)
{
	switch (kind) {
	case 'a':
		return "alpha";
	case 'b':
		return "beta";
	case 'c':
		return "rc";
	default:
		return "";
	}
}

// A number of 0 to 255 at text[at], its digits consumed.
bool readByte(const std::string& text, size_t& at, unsigned& value)
{
	size_t start = at;
	value = 0;
	while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3)
		value = value * 10 + unsigned(text[at++] - '0');
	// "256" fails on its value; "1234" stops after three digits and fails on the one left over.
	return at > start && value <= 255 && !(at < text.size() && text[at] >= '0' && text[at] <= '9');
}

}  // namespace

bool parseVersion(const std::string& text, PackageVersion& version)
{
	size_t at = 0;
	unsigned major, minor, kind = 'f', number = 0;
	if (!readByte(text, at, major) || at >= text.size() || text[at++] != '.' || !readByte(text, at, minor))
		return false;
	if (at < text.size() && text[at] == '.') {
		if (!readByte(text, ++at, number))
			return false;
	} else if (at < text.size()) {
		kind = 0;
		for (unsigned k : {'a', 'b', 'c'}) {
			const char* word = kindWord(k);
			if (text.compare(at, std::strlen(word), word) == 0) {
				kind = k;
				at += std::strlen(word);
				break;
			}
		}
		if (kind == 0 || (at < text.size() && !readByte(text, at, number)))
			return false;
	}
	if (at != text.size())
		return false;
	// Written only on success: "7.1beta4" becomes 0x07016204, and "6.46.0" equals "6.46".
	version = PackageVersion(major << 24 | minor << 16 | kind << 8 | number);
	return true;
}

std::string formatVersion(PackageVersion version)
{
	unsigned major = version >> 24, minor = (version >> 16) & 0xff;
	unsigned kind = (version >> 8) & 0xff, number = version & 0xff;
	char text[80];
	if (kind == 'f') {
		if (number == 0)
			std::snprintf(text, sizeof text, "%u.%u", major, minor);
		else
			std::snprintf(text, sizeof text, "%u.%u.%u", major, minor, number);
	} else if (number == 0) {
		std::snprintf(text, sizeof text, "%u.%u%s", major, minor, kindWord(kind));
	} else {
		std::snprintf(text, sizeof text, "%u.%u%s%u", major, minor, kindWord(kind), number);
	}
	return text;
}

}  // namespace installer
