/*
 * Compares the one-shot hash functions with known digests, then feeds the incremental classes
 * messages in pieces or one after another. The later tests pick rows of kVectors by index, so the
 * order of that table is part of what they rely on.
 */
#include "platform/cipherkit/digest.h"

#include "tests/support/package_signer.h"

#include <gtest/gtest.h>

#include <string>

namespace cipherkit {
namespace {

using wardex::test::toHex;

cipherkit::Bytes bytesOf(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }

// FIPS 180 examples and the usual long-message vectors.
struct Vector {
	std::string message;
	const char* sha1;
	const char* sha256;
};
const Vector kVectors[] = {
	{"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
		"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
	{"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
		"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
	{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
		"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
	{std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
		"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(DigestTest, MatchesKnownVectors)
{
	for (const Vector& v : kVectors) {
		SCOPED_TRACE(v.message.substr(0, 20));
		EXPECT_EQ(toHex(sha1(bytesOf(v.message))), v.sha1);
		EXPECT_EQ(toHex(sha256(bytesOf(v.message))), v.sha256);
	}
}

TEST(DigestTest, ChunksHashLikeTheWhole)
{
	// This message has 56 bytes: chunks of 55 leave a last piece of one byte, and 64 takes
	// everything in one update, as substr stops at the end.
	const std::string& message = kVectors[2].message;
	for (size_t chunk : {1u, 3u, 7u, 55u, 64u}) {
		Sha256 hash;
		for (size_t at = 0; at < message.size(); at += chunk)
			hash.update(bytesOf(std::string_view(message).substr(at, chunk)));
		std::array<uint8_t, Sha256::kSize> digest;
		hash.finish(digest.data());
		EXPECT_EQ(toHex(digest), kVectors[2].sha256) << "chunks of " << chunk;
	}
}

TEST(DigestTest, FinishStartsAFreshDigest)
{
	Sha1 hash;
	std::array<uint8_t, Sha1::kSize> first, second;
	hash.update(bytesOf("unrelated bytes"));
	hash.finish(first.data());
	hash.update(bytesOf("abc"));
	hash.finish(second.data());
	EXPECT_EQ(toHex(second), kVectors[1].sha1);
	// Nothing was added since the last finish, so this has to give the digest of the empty
	// message, row 0.
	hash.finish(first.data());
	EXPECT_EQ(toHex(first), kVectors[0].sha1);
	EXPECT_EQ(hash.size(), Sha1::kSize);
	EXPECT_EQ(Sha256().size(), Sha256::kSize);
}

}  // namespace
}  // namespace cipherkit
