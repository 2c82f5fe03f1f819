// Hex texts in tests: bytes written out as hex digits and read back, and
// numbers in the "0x..." form ztc prints keys and commands in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wardex::test {

enum class HexDigits { Lower, Upper };

// Two digits a byte: "\x0a\xff" -> "0aff" (or "0AFF").
std::string hexText(std::string_view bytes, HexDigits digits = HexDigits::Lower);
// The bytes that hex digits spell; spaces and '|' only help the reader
// ("0a ff|01"). A bad digit or an odd count fails the running test.
std::string bytesFromHex(std::string_view hex);
// "0x" and lower-case digits: 0xfe0010 -> "0xfe0010".
std::string hexNumber(uint32_t value);

}  // namespace wardex::test
