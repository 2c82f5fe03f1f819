/*
 * Both integer conversions and the boolean one share readLong, which trims the text and demands
 * that all of it be a number. Failure there becomes 0 or false, so callers cannot tell bad text
 * from a real zero.
 */
#include "webtoolkit/core/text_convert.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <strings.h>

namespace ovk {

namespace {

std::string trimmed(const std::string& text)
{
	size_t a = text.find_first_not_of(" \t\r\n");
	if (a == std::string::npos)
		return std::string();
	size_t b = text.find_last_not_of(" \t\r\n");
	return text.substr(a, b - a + 1);
}

// The whole text as a signed decimal number, or false.
bool readLong(const std::string& text, long long& out)
{
	std::string t = trimmed(text);
	if (t.empty())
		return false;
	errno = 0;
	char* end = nullptr;
	out = std::strtoll(t.c_str(), &end, 10);
	// Rejects trailing text, so "12px" is no number.
	return end && *end == '\0' && end != t.c_str() && errno == 0;
}

}  // namespace

bool str2bool(const std::string& text)
{
	std::string t = trimmed(text);
	for (const char* word : {"true", "yes", "on"})
		if (strcasecmp(t.c_str(), word) == 0)
			return true;
	long long n = 0;
	return readLong(t, n) && n != 0;
}

int str2i(const std::string& text)
{
	long long n = 0;
	if (!readLong(text, n))
		return 0;
	// "3000000000" fits a long long but not an int, and becomes 2147483647.
	if (n > INT_MAX)
		return INT_MAX;
	if (n < INT_MIN)
		return INT_MIN;
	return static_cast<int>(n);
}

unsigned str2u(const std::string& text)
{
	long long n = 0;
	if (!readLong(text, n) || n < 0)
		return 0;
	// "5000000000" becomes 4294967295.
	return n > UINT_MAX ? UINT_MAX : static_cast<unsigned>(n);
}

}  // namespace ovk
