/*
 * Keeps header fields in a vector that is searched from the front, so a repeated name yields its
 * earliest value. Both forms of addHeader end in the same check of name and value, and nothing
 * else here adds to the fields. The time form gets its text from httpDate first.
 */
#include "platform/webhost/headers.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace {

bool sameName(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

// The length 3 is given because a string built from the bare literal would end before its NUL, and
// NUL would then pass.
bool safeValue(const std::string& value) { return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

}  // namespace

bool isHttpToken(const std::string& text)
{
	static const std::string kSeparators = "()<>@,;:\\\"/[]?={} \t";
	if (text.empty())
		return false;
	return std::all_of(text.begin(), text.end(), [](char c) {
		auto u = static_cast<unsigned char>(c);
		return u > 32 && u < 127 && kSeparators.find(c) == std::string::npos;
	});
}

bool Headers::getHeader(const std::string& name, std::string* out) const
{
	for (const auto& [key, value] : fields_) {
		if (sameName(key, name)) {
			if (out)
				*out = value;
			return true;
		}
	}
	return false;
}

bool Headers::addHeader(const std::string& name, const std::string& value, bool replace)
{
	// Checked before anything is erased, so a refused replacement leaves the earlier fields in
	// place.
	if (!isHttpToken(name) || !safeValue(value))
		return false;
	if (replace)
		std::erase_if(fields_, [&](const auto& field) { return sameName(field.first, name); });
	fields_.emplace_back(name, value);
	return true;
}

bool Headers::addHeader(const std::string& name, int value, bool replace)
{
	return addHeader(name, httpDate(time_t(value)), replace);
}

std::string httpDate(time_t seconds)
{
	// Spelt out here: strftime's names follow the locale, HTTP's do not.
	static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
	static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
		"Dec"};
	struct tm t {};
	gmtime_r(&seconds, &t);
	char text[40];
	// tm_year counts from 1900 and tm_mon from 0: 784111777 seconds gives 94 and 10, written as
	// "06 Nov 1994".
	std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday], t.tm_mday,
		kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
	return text;
}
