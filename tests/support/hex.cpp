/*
 * Turns bytes into hex digits and back, reporting bad input through gtest expectations that fail
 * the test but let the function run on.
 */
#include "tests/support/hex.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace wardex::test {

std::string hexText(std::string_view bytes, HexDigits digits)
{
	const char* table = digits == HexDigits::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
	std::string out;
	// Unsigned, so that b >> 4 stays within 0 to 15 for bytes above 0x7f.
	for (unsigned char b : bytes) {
		out += table[b >> 4];
		out += table[b & 15];
	}
	return out;
}

std::string bytesFromHex(std::string_view hex)
{
	std::string out;
	// The pair's first digit, or -1 between pairs; "0 a" still gives the byte 0x0a.
	int high = -1;
	for (char c : hex) {
		if (c == ' ' || c == '|')
			continue;
		int d = c >= '0' && c <= '9' ? c - '0'
			: c >= 'a' && c <= 'f'   ? c - 'a' + 10
			: c >= 'A' && c <= 'F'   ? c - 'A' + 10
									 : -1;
		EXPECT_GE(d, 0) << "bad hex digit in a test: " << c;
		if (high < 0) {
			high = d;
		} else {
			out += static_cast<char>(high << 4 | d);
			high = -1;
		}
	}
	EXPECT_EQ(high, -1) << "odd number of hex digits in a test";
	return out;
}

std::string hexNumber(uint32_t value)
{
	char text[16];
	std::snprintf(text, sizeof text, "0x%x", value);
	return text;
}

}  // namespace wardex::test
