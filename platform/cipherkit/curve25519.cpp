// Field arithmetic modulo 2^255 - 19 in five 51-bit limbs, affine point
// addition on the Montgomery curve, and the older signature check.
#include "platform/cipherkit/curve25519.h"

#include "platform/cipherkit/signature_hash.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace cipherkit::curve25519 {

namespace {

#ifdef __SIZEOF_INT128__
using u128 = unsigned __int128;
u128 wideMul(uint64_t a, uint64_t b) { return u128(a) * b; }
#else
// A 32-bit target (the device's MIPS) has no 128-bit integer: the few
// operations the multiplication needs, on two 64-bit halves.
struct u128 {
	uint64_t lo = 0, hi = 0;
	u128() = default;
	u128(uint64_t v) : lo(v) {}
	explicit operator uint64_t() const { return lo; }
	u128& operator+=(const u128& o)
	{
		uint64_t sum = lo + o.lo;
		hi += o.hi + (sum < lo);
		lo = sum;
		return *this;
	}
	friend u128 operator+(u128 a, const u128& b) { return a += b; }
	friend u128 operator>>(const u128& v, int n)  // 0 < n < 64
	{
		u128 r;
		r.lo = v.lo >> n | v.hi << (64 - n);
		r.hi = v.hi >> n;
		return r;
	}
	friend u128 operator&(const u128& v, uint64_t mask) { return u128(v.lo & mask); }
	u128& operator&=(uint64_t mask) { return *this = *this & mask; }
	friend u128 operator*(const u128& v, uint32_t k);
};
u128 wideMul(uint64_t a, uint64_t b)
{
	uint64_t aLow = uint32_t(a), aHigh = a >> 32, bLow = uint32_t(b), bHigh = b >> 32;
	uint64_t ll = aLow * bLow, lh = aLow * bHigh, hl = aHigh * bLow, hh = aHigh * bHigh;
	uint64_t middle = (ll >> 32) + uint32_t(lh) + uint32_t(hl);
	u128 r;
	r.lo = middle << 32 | uint32_t(ll);
	r.hi = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
	return r;
}
u128 operator*(const u128& v, uint32_t k)
{
	u128 r = wideMul(v.lo, k);
	r.hi += v.hi * k;
	return r;
}
#endif

constexpr uint64_t kMask = (uint64_t(1) << 51) - 1;
constexpr uint64_t kCurveA = 486662;

// Value = sum of l[i] * 2^(51 i). Limbs stay a little above 51 bits at most
// between operations; toBytes gives the one reduced form.
struct Fe {
	uint64_t l[5];
};

constexpr Fe kZero = {{0, 0, 0, 0, 0}};
constexpr Fe kOne = {{1, 0, 0, 0, 0}};

uint64_t load64(const uint8_t* p)
{
	uint64_t v = 0;
	for (int i = 7; i >= 0; --i)
		v = v << 8 | p[i];
	return v;
}

Fe fromBytes(const uint8_t* s)  // bit 255 is ignored
{
	return {{
		load64(s) & kMask,
		(load64(s + 6) >> 3) & kMask,
		(load64(s + 12) >> 6) & kMask,
		(load64(s + 19) >> 1) & kMask,
		(load64(s + 24) >> 12) & kMask,
	}};
}

Fe fromSmall(uint64_t v) { return {{v, 0, 0, 0, 0}}; }

void carry(Fe& h)
{
	for (int i = 0; i < 4; ++i) {
		h.l[i + 1] += h.l[i] >> 51;
		h.l[i] &= kMask;
	}
	uint64_t top = h.l[4] >> 51;
	h.l[4] &= kMask;
	h.l[0] += top * 19;
}

Fe add(const Fe& f, const Fe& g)
{
	Fe h;
	for (int i = 0; i < 5; ++i)
		h.l[i] = f.l[i] + g.l[i];
	carry(h);
	return h;
}

Fe sub(const Fe& f, const Fe& g)
{
	// Adds 4p first so that no limb goes below zero.
	static constexpr uint64_t fourP[5] = {
		(kMask - 18) * 4,
		kMask * 4,
		kMask * 4,
		kMask * 4,
		kMask * 4,
	};
	Fe h;
	for (int i = 0; i < 5; ++i)
		h.l[i] = f.l[i] + fourP[i] - g.l[i];
	carry(h);
	return h;
}

Fe mul(const Fe& f, const Fe& g)
{
	const uint64_t g1 = g.l[1] * 19, g2 = g.l[2] * 19, g3 = g.l[3] * 19, g4 = g.l[4] * 19;
	const uint64_t* a = f.l;
	const uint64_t* b = g.l;
	u128 r[5];
	r[0] = wideMul(a[0], b[0]) + wideMul(a[1], g4) + wideMul(a[2], g3) + wideMul(a[3], g2) + wideMul(a[4], g1);
	r[1] = wideMul(a[0], b[1]) + wideMul(a[1], b[0]) + wideMul(a[2], g4) + wideMul(a[3], g3) + wideMul(a[4], g2);
	r[2] = wideMul(a[0], b[2]) + wideMul(a[1], b[1]) + wideMul(a[2], b[0]) + wideMul(a[3], g4) + wideMul(a[4], g3);
	r[3] = wideMul(a[0], b[3]) + wideMul(a[1], b[2]) + wideMul(a[2], b[1]) + wideMul(a[3], b[0]) + wideMul(a[4], g4);
	r[4] = wideMul(a[0], b[4]) + wideMul(a[1], b[3]) + wideMul(a[2], b[2]) + wideMul(a[3], b[1]) + wideMul(a[4], b[0]);
	for (int i = 0; i < 4; ++i) {
		r[i + 1] += r[i] >> 51;
		r[i] &= kMask;
	}
	u128 low = r[0] + (r[4] >> 51) * 19;
	r[4] &= kMask;
	Fe h = {{uint64_t(low & kMask), uint64_t(r[1] + (low >> 51)), uint64_t(r[2]), uint64_t(r[3]), uint64_t(r[4])}};
	carry(h);
	return h;
}

Fe square(const Fe& f) { return mul(f, f); }

Fe squareTimes(Fe f, int times)
{
	for (int i = 0; i < times; ++i)
		f = square(f);
	return f;
}

// z^(p-2) by the usual chain of 254 squarings and 11 multiplications.
Fe invert(const Fe& z)
{
	Fe z2 = square(z);
	Fe z9 = mul(squareTimes(z2, 2), z);
	Fe z11 = mul(z9, z2);
	Fe z_5_0 = mul(square(z11), z9);                // z^(2^5 - 1)
	Fe z_10_0 = mul(squareTimes(z_5_0, 5), z_5_0);  // z^(2^10 - 1)
	Fe z_20_0 = mul(squareTimes(z_10_0, 10), z_10_0);
	Fe z_40_0 = mul(squareTimes(z_20_0, 20), z_20_0);
	Fe z_50_0 = mul(squareTimes(z_40_0, 10), z_10_0);
	Fe z_100_0 = mul(squareTimes(z_50_0, 50), z_50_0);
	Fe z_200_0 = mul(squareTimes(z_100_0, 100), z_100_0);
	Fe z_250_0 = mul(squareTimes(z_200_0, 50), z_50_0);
	return mul(squareTimes(z_250_0, 5), z11);  // z^(2^255 - 21)
}

// z^e for a 256-bit little-endian exponent.
Fe power(const Fe& z, const Scalar& e)
{
	Fe r = kOne;
	for (int bit = 255; bit >= 0; --bit) {
		r = square(r);
		if (e[bit / 8] >> (bit % 8) & 1)
			r = mul(r, z);
	}
	return r;
}

Coordinate toBytes(const Fe& f)
{
	Fe t = f;
	for (int pass = 0; pass < 3; ++pass)
		carry(t);
	// Now t < 2^255 with every limb below 2^51; subtract p once if t >= p,
	// that is if t + 19 reaches 2^255.
	uint64_t q = (t.l[0] + 19) >> 51;
	for (int i = 1; i < 5; ++i)
		q = (t.l[i] + q) >> 51;
	t.l[0] += 19 * q;
	for (int i = 0; i < 4; ++i) {
		t.l[i + 1] += t.l[i] >> 51;
		t.l[i] &= kMask;
	}
	t.l[4] &= kMask;

	Coordinate out{};
	int bitAt = 0;
	for (int i = 0; i < 5; ++i, bitAt += 51)
		for (int b = 0; b < 51; ++b)
			if (t.l[i] >> b & 1)
				out[(bitAt + b) / 8] |= uint8_t(1 << ((bitAt + b) % 8));
	return out;
}

bool equal(const Fe& f, const Fe& g) { return toBytes(f) == toBytes(g); }

bool isZero(const Fe& f) { return toBytes(f) == Coordinate{}; }

bool isOdd(const Fe& f) { return toBytes(f)[0] & 1; }

// 2^252 - 2 = (p + 3) / 8, and 2^253 - 5 = (p - 1) / 4.
constexpr Scalar kSqrtExponent = {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
	0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x0f};
constexpr Scalar kQuarterExponent = {0xfb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
	0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x1f};

// A square root of a, if a is a square (p = 5 mod 8).
std::optional<Fe> squareRoot(const Fe& a)
{
	static const Fe sqrtMinusOne = power(fromSmall(2), kQuarterExponent);
	Fe r = power(a, kSqrtExponent);
	Fe r2 = square(r);
	if (equal(r2, a))
		return r;
	if (equal(r2, sub(kZero, a)))
		return mul(r, sqrtMinusOne);
	return std::nullopt;
}

struct FePoint {
	Fe x, y;
	bool infinity;
};

constexpr FePoint kInfinity = {kZero, kZero, true};

// Shared tail of addition and doubling: the line of slope `lambda` through p
// meets the curve in the negated sum whose other x is `otherX`.
FePoint chord(const Fe& lambda, const FePoint& p, const Fe& otherX)
{
	Fe x = sub(sub(sub(square(lambda), fromSmall(kCurveA)), p.x), otherX);
	Fe y = sub(mul(lambda, sub(p.x, x)), p.y);
	return {x, y, false};
}

FePoint twice(const FePoint& p)
{
	if (p.infinity || isZero(p.y))
		return kInfinity;
	// slope (3x^2 + 2Ax + 1) / 2y
	Fe xx = square(p.x);
	Fe numerator = add(add(add(add(xx, xx), xx), mul(fromSmall(2 * kCurveA), p.x)), kOne);
	Fe lambda = mul(numerator, invert(add(p.y, p.y)));
	return chord(lambda, p, p.x);
}

FePoint sum(const FePoint& p, const FePoint& q)
{
	if (p.infinity)
		return q;
	if (q.infinity)
		return p;
	if (equal(p.x, q.x))
		return equal(p.y, q.y) ? twice(p) : kInfinity;
	Fe lambda = mul(sub(q.y, p.y), invert(sub(q.x, p.x)));
	return chord(lambda, p, q.x);
}

FePoint toFe(const Point& p) { return {fromBytes(p.x.data()), fromBytes(p.y.data()), p.infinity}; }

Point fromFe(const FePoint& p)
{
	if (p.infinity)
		return {Coordinate{}, Coordinate{}, true};
	return {toBytes(p.x), toBytes(p.y), false};
}

bool bitOf(const Scalar& s, int bit) { return s[bit / 8] >> (bit % 8) & 1; }

}  // namespace

std::optional<Point> pointFromX(Bytes x)
{
	if (x.size() != 32)
		return std::nullopt;
	Fe fx = fromBytes(x.data());
	if (!std::equal(x.begin(), x.end(), toBytes(fx).begin()))
		return std::nullopt;  // not reduced, or bit 255 set
	// y^2 = x (x^2 + A x + 1)
	Fe rhs = mul(fx, add(add(square(fx), mul(fromSmall(kCurveA), fx)), kOne));
	std::optional<Fe> y = squareRoot(rhs);
	if (!y)
		return std::nullopt;
	if (isOdd(*y))
		y = sub(kZero, *y);
	return fromFe({fx, *y, false});
}

const Point& basePoint()
{
	static const Point base = [] {
		Coordinate nine{9};
		return *pointFromX(nine);
	}();
	return base;
}

Point combine(const Scalar& a, const Point& p, const Scalar& b, const Point& q)
{
	// Both scalars in one pass of doublings (Shamir's trick).
	FePoint fp = toFe(p), fq = toFe(q);
	FePoint both = sum(fp, fq);
	FePoint r = kInfinity;
	for (int bit = 255; bit >= 0; --bit) {
		r = twice(r);
		bool inA = bitOf(a, bit), inB = bitOf(b, bit);
		if (inA && inB)
			r = sum(r, both);
		else if (inA)
			r = sum(r, fp);
		else if (inB)
			r = sum(r, fq);
	}
	return fromFe(r);
}

Scalar challenge(Bytes digest, Bytes tag)
{
	Scalar h = signatureHash(digest);
	for (size_t i = 0; i < 16 && i < tag.size(); ++i)
		h[8 + i] ^= tag[i];
	h[0] &= 0xf8;
	h[31] = (h[31] & 0x7f) | 0x40;
	return h;
}

bool verifySignature(Bytes publicKey, Bytes digest, Bytes signature)
{
	if (digest.size() != kDigestSize || signature.size() != kSignatureSize)
		return false;
	// The stored key may name an x that no point of the curve has; the
	// formulas would then run on a point of the twist, so such a key refuses
	// every signature.
	std::optional<Point> key = pointFromX(publicKey);
	if (!key)
		return false;
	Bytes tag = signature.subspan(20, 16);
	Scalar v;
	std::memcpy(v.data(), signature.data() + 36, v.size());
	Point y = combine(v, *key, challenge(digest, tag), basePoint());
	Coordinate x = y.infinity ? Coordinate{} : y.x;
	std::array<uint8_t, 32> check = signatureHash(x);
	return CRYPTO_memcmp(check.data(), tag.data(), tag.size()) == 0;
}

}  // namespace cipherkit::curve25519
