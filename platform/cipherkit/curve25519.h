// Points of Curve25519 (y^2 = x^3 + 486662 x^2 + x over GF(2^255 - 19), RFC
// 7748) with both coordinates, and the older package signature form built on
// them. Only public data passes through here: nothing is constant-time.
#pragma once

#include "platform/cipherkit/digest.h"

#include <optional>

namespace cipherkit::curve25519 {

using Scalar = std::array<uint8_t, 32>;      // 256-bit integer, little-endian
using Coordinate = std::array<uint8_t, 32>;  // field element, little-endian, fully reduced

struct Point {
	Coordinate x{};
	Coordinate y{};
	bool infinity = false;
};

constexpr size_t kSignatureSize = 68;  // 20 unused, 16 tag, 32 scalar
constexpr size_t kDigestSize = 20;     // bytes of the digest the form signs

// The point with this x and the even one of its two y. Nothing when x is not
// a reduced field element or no point of the curve has it (it lies on the
// twist).
std::optional<Point> pointFromX(Bytes x);

// The point of x = 9 with the even y; its order is the prime group order.
const Point& basePoint();

// a*P + b*Q. P and Q must be points of the curve.
Point combine(const Scalar& a, const Point& p, const Scalar& b, const Point& q);

// The older signature form over the first 20 bytes of a digest: with
// signature = (unused[20], t[16], v[32]), h = signatureHash(digest) with t
// folded into h[8..24) and clamped, it holds when the first 16 bytes of
// signatureHash(x(v*P + h*G)) equal t, P being the point of `publicKey`.
// A key that is not a point of the curve never verifies.
bool verifySignature(Bytes publicKey, Bytes digest, Bytes signature);

// The scalar h of that check for `digest` and tag `t`, for signers.
Scalar challenge(Bytes digest, Bytes tag);

}  // namespace cipherkit::curve25519
