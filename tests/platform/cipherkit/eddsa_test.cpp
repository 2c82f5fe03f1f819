/*
 * Verifies Ed25519 signatures from the RFC's table, held as hex and decoded in each test, then
 * repeats the call with one input altered or of the wrong length. Apart from one call with empty
 * inputs, each refusal starts from a vector that the first test shows to be accepted, so the
 * change alone must cause it.
 */
#include "platform/cipherkit/eddsa.h"

#include "tests/support/package_signer.h"

#include <gtest/gtest.h>

namespace cipherkit::eddsa {
namespace {

using wardex::test::fromHex;

// RFC 8032, section 7.1, tests 1 to 3.
struct Rfc8032 {
	const char* publicKey;
	const char* message;
	const char* signature;
};
const Rfc8032 kVectors[] = {
	{"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
		"e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
		"5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
	{"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
		"92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
		"085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
	{"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
		"6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
		"18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(EdDsaTest, AcceptsTheRfcVectors)
{
	for (const Rfc8032& v : kVectors) {
		SCOPED_TRACE(v.publicKey);
		EXPECT_TRUE(verify(fromHex(v.publicKey), fromHex(v.message), fromHex(v.signature)));
	}
}

TEST(EdDsaTest, RefusesAnyChange)
{
	const Rfc8032& v = kVectors[2];
	std::vector<uint8_t> key = fromHex(v.publicKey), message = fromHex(v.message), signature = fromHex(v.signature);
	// Takes its vector by value, so the caller's key, message and signature stay valid for the
	// next check.
	auto flipped = [](std::vector<uint8_t> bytes, size_t at) {
		bytes[at] ^= 1;
		return bytes;
	};
	EXPECT_FALSE(verify(flipped(key, 3), message, signature));
	EXPECT_FALSE(verify(key, flipped(message, 1), signature));
	// A signature is 32 bytes of R followed by 32 of S, so bytes 0 and 63 damage one half each.
	EXPECT_FALSE(verify(key, message, flipped(signature, 0)));
	EXPECT_FALSE(verify(key, message, flipped(signature, 63)));
	// Another RFC key's signature over the same bytes does not carry over.
	EXPECT_FALSE(verify(fromHex(kVectors[1].publicKey), message, signature));
}

TEST(EdDsaTest, RefusesWrongSizes)
{
	const Rfc8032& v = kVectors[1];
	std::vector<uint8_t> key = fromHex(v.publicKey), message = fromHex(v.message), signature = fromHex(v.signature);
	EXPECT_FALSE(verify(Bytes(key).first(31), message, signature));
	EXPECT_FALSE(verify(key, message, Bytes(signature).first(63)));
	// The first 64 bytes are still a valid signature, so only a check of the length can refuse
	// this one.
	signature.push_back(0);
	EXPECT_FALSE(verify(key, message, signature));
	EXPECT_FALSE(verify({}, {}, {}));
}

}  // namespace
}  // namespace cipherkit::eddsa
