/*
 * Checks point multiplication, point recovery and signature verification on Curve25519 against
 * results reached another way: an RFC key pair, libcrypto's X25519 and big-number arithmetic.
 * Coordinates and scalars are little-endian byte arrays, so index 0 holds the lowest bits and
 * index 31 the highest. The signature tests share a fixture that signs one digest with the
 * development key, and hasPoint serves both to check pointFromX and to find a key that lies off
 * the curve.
 */
#include "platform/cipherkit/curve25519.h"

#include "platform/cipherkit/build_keys.h"
#include "tests/support/package_signer.h"

#include <gtest/gtest.h>

namespace cipherkit::curve25519 {
namespace {

using wardex::test::BigNumbers;
using wardex::test::clampScalar;
using wardex::test::Key32;
using wardex::test::key32;
using wardex::test::signCurve;

// x of k*G as libcrypto's X25519 computes it (it clamps k itself).
Key32 x25519PublicKey(const Key32& secret)
{
	std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
		EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), secret.size()), &EVP_PKEY_free);
	Key32 out{};
	size_t size = out.size();
	EXPECT_TRUE(key && EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size) == 1);
	return out;
}

// The zero second scalar adds nothing to the sum k p + 0 p, so the second point is there only to
// fill the argument.
Point times(const Scalar& k, const Point& p) { return combine(k, p, Scalar{}, p); }

Key32 randomKey()
{
	Key32 k;
	RAND_bytes(k.data(), int(k.size()));
	return k;
}

TEST(Curve25519Test, BasePointHasXNineAndEvenY)
{
	const Point& g = basePoint();
	EXPECT_EQ(g.x, key32("0900000000000000000000000000000000000000000000000000000000000000"));
	EXPECT_EQ(g.y[0] & 1, 0);
	EXPECT_FALSE(g.infinity);
}

TEST(Curve25519Test, MultiplesAgreeWithX25519)
{
	// RFC 7748, section 6.1: Alice's key pair.
	Key32 alice = key32("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
	// combine uses a scalar as given, whereas X25519 clamps it, so the secret has to be clamped
	// here for the two x values to agree.
	EXPECT_EQ(times(clampScalar(alice), basePoint()).x,
		key32("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
	for (int i = 0; i < 8; ++i) {
		Key32 secret = randomKey();
		EXPECT_EQ(times(clampScalar(secret), basePoint()).x, x25519PublicKey(secret));
	}
}

TEST(Curve25519Test, TheGroupOrderGivesInfinity)
{
	EXPECT_TRUE(times(wardex::test::groupOrder(), basePoint()).infinity);
	// (order - 1) G + G: a point plus its negation.
	Scalar orderLess1 = wardex::test::groupOrder();
	// The order is an odd prime, so its lowest byte is not zero and the subtraction needs no
	// borrow.
	orderLess1[0] -= 1;
	Scalar one{1};
	EXPECT_TRUE(combine(orderLess1, basePoint(), one, basePoint()).infinity);
	Point minusG = times(orderLess1, basePoint());
	EXPECT_EQ(minusG.x, basePoint().x);
	EXPECT_NE(minusG.y, basePoint().y);
}

TEST(Curve25519Test, TwoScalarsAtOnceMatchTheirSum)
{
	BigNumbers bn;
	for (int i = 0; i < 4; ++i) {
		Key32 a = randomKey(), b = randomKey();
		a[31] &= 0x7f;  // so that a + b stays within 256 bits
		b[31] &= 0x7f;
		BigNumbers::Number sum = bn.fresh();
		// The sum stays below 2^256 but may exceed the group order; that does not change the
		// point, since the order times G is infinity.
		BN_add(sum.get(), bn.make(a).get(), bn.make(b).get());
		Point together = combine(a, basePoint(), b, basePoint());
		Point apart = times(bn.bytes(sum.get()), basePoint());
		EXPECT_EQ(together.x, apart.x);
		EXPECT_EQ(together.y, apart.y);
	}
}

// Whether x^3 + A x^2 + x is a square modulo p, by Euler's criterion.
bool hasPoint(uint32_t x)
{
	BigNumbers bn;
	BigNumbers::Number p = bn.fresh(), rhs = bn.fresh(), exponent = bn.fresh(), value = bn.make(Key32{});
	BN_set_bit(p.get(), 255);
	BN_sub_word(p.get(), 19);
	uint64_t small = uint64_t(x) * x * x + uint64_t(486662) * x * x + x;  // fits for x < 2^16
	BN_set_word(rhs.get(), small);
	BN_copy(exponent.get(), p.get());
	BN_sub_word(exponent.get(), 1);
	BN_rshift1(exponent.get(), exponent.get());
	BN_mod_exp(value.get(), rhs.get(), exponent.get(), p.get(), bn.context());
	// The power is 1 for a nonzero square and p - 1 for a non-square; 0 means the right side is 0,
	// where y = 0 solves the equation.
	return BN_is_one(value.get()) || BN_is_zero(value.get());
}

TEST(Curve25519Test, PointFromXRefusesTheTwistAndUnreducedCoordinates)
{
	int onCurve = 0, offCurve = 0;
	for (uint32_t x = 1; x <= 40; ++x) {
		Key32 bytes{};
		bytes[0] = uint8_t(x);
		std::optional<Point> point = pointFromX(bytes);
		EXPECT_EQ(point.has_value(), hasPoint(x)) << "x = " << x;
		if (point) {
			EXPECT_EQ(point->y[0] & 1, 0);
			++onCurve;
		} else {
			++offCurve;
		}
	}
	// Both outcomes must have come up, or the comparison above would have tested one answer only.
	EXPECT_GT(onCurve, 0);
	EXPECT_GT(offCurve, 0);

	Key32 p = key32("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
	EXPECT_FALSE(pointFromX(p));  // p itself: 0 written unreduced
	// X25519 ignores the top bit of a coordinate, but pointFromX must refuse it.
	Key32 nineHigh = basePoint().x;
	nineHigh[31] |= 0x80;
	EXPECT_FALSE(pointFromX(nineHigh));
	EXPECT_FALSE(pointFromX(Bytes(basePoint().x).first(31)));
}

class CurveSignatureTest : public ::testing::Test {
protected:
	// Declaration order matters: publicKey is derived from secret, and signature from secret and
	// digest.
	Key32 secret = wardex::test::SigningKeys::development().curveSecret;
	Key32 publicKey = wardex::test::curvePublicKey(secret);
	std::array<uint8_t, 20> digest = sha1(std::vector<uint8_t>{'p', 'k', 'g'});
	std::array<uint8_t, 68> signature = signCurve(secret, digest);
};

TEST_F(CurveSignatureTest, SignedDigestVerifies)
{
	EXPECT_TRUE(verifySignature(publicKey, digest, signature));
	// The first 20 bytes play no part.
	signature[3] ^= 0xff;
	EXPECT_TRUE(verifySignature(publicKey, digest, signature));
}

TEST_F(CurveSignatureTest, AnyChangeFails)
{
	for (size_t at : {20u, 35u, 36u, 67u}) {
		std::array<uint8_t, 68> changed = signature;
		changed[at] ^= 0x01;
		EXPECT_FALSE(verifySignature(publicKey, digest, changed)) << "signature byte " << at;
	}
	std::array<uint8_t, 20> otherDigest = digest;
	otherDigest[19] ^= 0x80;
	EXPECT_FALSE(verifySignature(publicKey, otherDigest, signature));
	Key32 otherKey = wardex::test::curvePublicKey(randomKey());
	EXPECT_FALSE(verifySignature(otherKey, digest, signature));
	EXPECT_FALSE(verifySignature(publicKey, Bytes(digest).first(19), Bytes(signature).first(67)));
}

TEST_F(CurveSignatureTest, KeyOffTheCurveFailsTheCheck)
{
	uint32_t x = 1;
	// Ends by x = 40 at the latest if the earlier test passes, so x fits the single byte below.
	while (hasPoint(x))
		++x;
	Key32 twist{};
	twist[0] = uint8_t(x);
	ASSERT_FALSE(pointFromX(twist));
	EXPECT_FALSE(verifySignature(twist, digest, signature));
	EXPECT_FALSE(verifySignature(twist, digest, signCurve(secret, digest)));
}

TEST(BuildKeysTest, DefaultsAreTheDevelopmentKeys)
{
	wardex::test::SigningKeys dev = wardex::test::SigningKeys::development();
	// Only the EdDSA key decides the skip; a build that replaced just the curve key fails the next
	// check.
	if (packageEdDsaKey() != wardex::test::edDsaPublicKey(dev.edDsaSeed))
		GTEST_SKIP() << "this build has keys of its own";
	EXPECT_EQ(packageCurveKey(), wardex::test::curvePublicKey(dev.curveSecret));
	EXPECT_TRUE(pointFromX(packageCurveKey()));
}

}  // namespace
}  // namespace cipherkit::curve25519
