// The hash of the older package signature form: SHA-256's structure (blocks,
// schedule, rounds, padding, big-endian output) with round constants and
// initial words of its own, which come with the build.
#pragma once

#include "platform/cipherkit/digest.h"

namespace cipherkit {

struct HashConstants {
	std::array<uint32_t, 64> rounds;
	std::array<uint32_t, 8> initial;
};

// The constants this build was configured with.
const HashConstants& signatureHashConstants();

// SHA-256's own constants; with them signatureHash is plain SHA-256.
const HashConstants& sha256Constants();

std::array<uint8_t, 32> signatureHash(Bytes data, const HashConstants& constants = signatureHashConstants());

}  // namespace cipherkit
