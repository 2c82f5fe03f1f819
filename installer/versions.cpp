#include "installer/versions.h"

#include <cstdio>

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

}  // namespace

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
