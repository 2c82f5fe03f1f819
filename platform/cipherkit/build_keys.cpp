// Turns the hex build settings into the keys and hash constants at compile
// time; a malformed setting stops the build, not a running installer.
#include "platform/cipherkit/build_keys.h"

#include "platform/bedrock/hex.h"
#include "platform/cipherkit/signature_hash.h"

#include <cstddef>

#if !defined(CIPHERKIT_EDDSA_KEY) || !defined(CIPHERKIT_CURVE_KEY) || !defined(CIPHERKIT_HASH_ROUNDS) ||               \
	!defined(CIPHERKIT_HASH_INITIAL)
#error "the package keys and hash constants come from the build (platform/cipherkit/CMakeLists.txt)"
#endif

namespace cipherkit {

namespace {

// Blanks let a long setting be split into groups or lines. A carriage return is not among them, so
// isHex refuses it.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// True when `text` holds exactly `digits` hex digits, blanks aside.
template <size_t N>
constexpr bool isHex(const char (&text)[N], size_t digits)
{
	size_t count = 0;
	// N counts the terminating NUL of the literal, which this bound leaves out.
	for (size_t i = 0; i + 1 < N; ++i) {
		if (isBlank(text[i]))
			continue;
		if (zt::hexDigitValue(text[i]) < 0)
			return false;
		++count;
	}
	return count == digits;
}

// Needs text that isHex accepts for 2 * Size digits: it does not test digits itself, and fewer of
// them would leave zero bytes at the end.
template <size_t Size, size_t N>
constexpr std::array<uint8_t, Size> bytesFromHex(const char (&text)[N])
{
	std::array<uint8_t, Size> bytes{};
	size_t digit = 0;
	for (size_t i = 0; i + 1 < N; ++i) {
		if (isBlank(text[i]))
			continue;
		// Two digits share one slot: for "a7" the first leaves 0x0a, the second shifts it to 0xa0
		// and adds 7.
		bytes[digit / 2] = uint8_t(bytes[digit / 2] << 4 | zt::hexDigitValue(text[i]));
		++digit;
	}
	return bytes;
}

// Big-endian 32-bit words written as 8 hex digits each.
template <size_t Count, size_t N>
constexpr std::array<uint32_t, Count> wordsFromHex(const char (&text)[N])
{
	// Going through bytes makes the result independent of the machine's byte order: "01020304"
	// gives 0x01020304.
	std::array<uint8_t, 4 * Count> bytes = bytesFromHex<4 * Count>(text);
	std::array<uint32_t, Count> words{};
	for (size_t i = 0; i < Count; ++i)
		words[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 | uint32_t(bytes[4 * i + 2]) << 8 |
			bytes[4 * i + 3];
	return words;
}

// These checks guard the conversions below, which rely on the exact digit counts.
static_assert(isHex(CIPHERKIT_EDDSA_KEY, 64), "CIPHERKIT_EDDSA_KEY must be 64 hex digits");
static_assert(isHex(CIPHERKIT_CURVE_KEY, 64), "CIPHERKIT_CURVE_KEY must be 64 hex digits");
static_assert(isHex(CIPHERKIT_HASH_ROUNDS, 64 * 8), "CIPHERKIT_HASH_ROUNDS must be 64 words of 8 hex digits");
static_assert(isHex(CIPHERKIT_HASH_INITIAL, 8 * 8), "CIPHERKIT_HASH_INITIAL must be 8 words of 8 hex digits");

// Being constexpr, the values exist before any code runs, so the accessors can hand out references
// that stay valid throughout, even during static initialization.
constexpr std::array<uint8_t, 32> kEdDsaKey = bytesFromHex<32>(CIPHERKIT_EDDSA_KEY);
constexpr std::array<uint8_t, 32> kCurveKey = bytesFromHex<32>(CIPHERKIT_CURVE_KEY);
constexpr HashConstants kHashConstants = {
	wordsFromHex<64>(CIPHERKIT_HASH_ROUNDS),
	wordsFromHex<8>(CIPHERKIT_HASH_INITIAL),
};

}  // namespace

const std::array<uint8_t, 32>& packageEdDsaKey() { return kEdDsaKey; }

const std::array<uint8_t, 32>& packageCurveKey() { return kCurveKey; }

const HashConstants& signatureHashConstants() { return kHashConstants; }

}  // namespace cipherkit
