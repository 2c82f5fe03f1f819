// Hexadecimal digits: the one place that reads and writes them.
#pragma once

#include <cstdint>
#include <string>

namespace zt {

// The value of a hexadecimal digit (either case), -1 for anything else.
constexpr int hexDigitValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// Appends a byte as two digits.
inline void appendHexByte(std::string& out, uint8_t byte, bool upperCase = false)
{
	const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
	out += digits[byte >> 4];
	out += digits[byte & 15];
}

}  // namespace zt
