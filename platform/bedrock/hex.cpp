/*
 * Writes bytes and numbers as hex text and reads digit pairs back, leaving the value of each digit
 * to the header's constexpr helpers.
 */
#include "platform/bedrock/hex.h"

#include <charconv>

namespace zt {

void appendHexByte(std::string& out, uint8_t byte, bool upperCase)
{
	out += hexDigit(byte >> 4, upperCase);
	// hexDigit keeps only the low four bits, so the whole byte can be passed: 0xAB gives 'b' here.
	out += hexDigit(byte, upperCase);
}

void appendHex(std::string& out, std::string_view bytes, bool upperCase)
{
	out.reserve(out.size() + bytes.size() * 2);
	for (char c : bytes)
		appendHexByte(out, static_cast<uint8_t>(c), upperCase);
}

std::string hexText(std::string_view bytes, bool upperCase)
{
	std::string out;
	appendHex(out, bytes, upperCase);
	return out;
}

bool readHex(std::string_view text, std::string& out)
{
	out.clear();
	if (text.size() % 2)
		return false;
	out.reserve(text.size() / 2);
	for (size_t at = 0; at < text.size(); at += 2) {
		int byte = hexByteAt(text, at);
		if (byte < 0)
			return false;
		out += static_cast<char>(byte);
	}
	return true;
}

std::string hexNumber(uint64_t value)
{
	// Holds "0x" and the 16 digits of the largest value, so to_chars cannot run out of room.
	char text[20] = "0x";
	char* end = std::to_chars(text + 2, text + sizeof text, value, 16).ptr;
	return std::string(text, end);
}

}  // namespace zt
