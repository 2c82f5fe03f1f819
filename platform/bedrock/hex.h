// Hexadecimal text: the one reader and writer of hex digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The digit of a value 0..15.
constexpr char hexDigit(unsigned value, bool upperCase = false)
{
	return (upperCase ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15];
}

// The byte written by the two digits at text[at], -1 when either is missing or not a digit.
constexpr int hexByteAt(std::string_view text, size_t at)
{
	if (at >= text.size() || text.size() - at < 2)
		return -1;
	int high = hexDigitValue(text[at]);
	int low = hexDigitValue(text[at + 1]);
	return high < 0 || low < 0 ? -1 : high << 4 | low;
}

// Appends a byte as two digits.
void appendHexByte(std::string& out, uint8_t byte, bool upperCase = false);
// Appends each byte as two digits, with nothing between them.
void appendHex(std::string& out, std::string_view bytes, bool upperCase = false);
// Each byte as two digits.
std::string hexText(std::string_view bytes, bool upperCase = false);
// The bytes of a run of digit pairs. False for an odd count (`out` empty) or
// for a pair that is not two digits (`out` keeps the bytes before it).
bool readHex(std::string_view text, std::string& out);
// A number as "0x" and its lowercase digits without leading zeros ("0x0" for 0).
std::string hexNumber(uint64_t value);

}  // namespace zt
