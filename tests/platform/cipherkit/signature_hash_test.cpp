#include "platform/cipherkit/signature_hash.h"

#include <gtest/gtest.h>

#include <vector>

namespace cipherkit {
namespace {

// With SHA-256's own constants the hash must be SHA-256 at every length,
// around the padding's block edges in particular.
TEST(SignatureHashTest, IsSha256WithItsConstants)
{
	std::vector<uint8_t> data;
	for (size_t size = 0; size <= 200; ++size) {
		EXPECT_EQ(signatureHash(data, sha256Constants()), sha256(data)) << size << " bytes";
		data.push_back(uint8_t(size * 131 + 7));
	}
}

TEST(SignatureHashTest, BuildConstantsMakeADifferentHash)
{
	std::vector<uint8_t> data(20, 0x5a);
	EXPECT_NE(signatureHash(data), sha256(data));
	EXPECT_EQ(signatureHash(data), signatureHash(data, signatureHashConstants()));
}

TEST(SignatureHashTest, EveryRoundConstantCounts)
{
	std::vector<uint8_t> data(20, 0x5a);
	for (size_t round : {0u, 31u, 63u}) {
		HashConstants changed = signatureHashConstants();
		changed.rounds[round] ^= 1;
		EXPECT_NE(signatureHash(data, changed), signatureHash(data)) << "round " << round;
	}
	HashConstants changed = signatureHashConstants();
	changed.initial[7] ^= 0x80000000;
	EXPECT_NE(signatureHash(data, changed), signatureHash(data));
}

}  // namespace
}  // namespace cipherkit
