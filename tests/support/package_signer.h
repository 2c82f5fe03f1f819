// Test-only package signing: the development private keys that match the
// build's default public keys, both signature forms, and a builder that lays
// out package files and signs them as the maker's tools would. Header-only so
// that only the tests that include it link libcrypto through cipherkit.
#pragma once

#include "archive/package_format.h"
#include "platform/bedrock/hex.h"
#include "platform/cipherkit/build_keys.h"
#include "platform/cipherkit/curve25519.h"
#include "platform/cipherkit/digest.h"
#include "platform/cipherkit/eddsa.h"
#include "platform/cipherkit/signature_hash.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wardex::test {

using Key32 = std::array<uint8_t, 32>;

inline std::vector<uint8_t> fromHex(std::string_view hex)
{
	std::vector<uint8_t> bytes;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		bytes.push_back(uint8_t(zt::hexDigitValue(hex[i]) << 4 | zt::hexDigitValue(hex[i + 1])));
	return bytes;
}

inline Key32 key32(std::string_view hex)
{
	Key32 key{};
	std::vector<uint8_t> bytes = fromHex(hex);
	std::memcpy(key.data(), bytes.data(), std::min(bytes.size(), key.size()));
	return key;
}

inline std::string toHex(cipherkit::Bytes bytes)
{
	std::string text;
	for (uint8_t b : bytes)
		zt::appendHexByte(text, b);
	return text;
}

// The private halves of the development keys in platform/cipherkit's build
// settings: an Ed25519 seed and a Curve25519 secret (X25519 form, clamped
// when used).
struct SigningKeys {
	Key32 edDsaSeed;
	Key32 curveSecret;

	static SigningKeys development()
	{
		return {key32("7a08878caffbd31a43f562d9e75a9e41adad2293daebc98d26de7c6eb9fc0c0a"),
			key32("70a7ac6044bb7afec22dbdcbdf6745e762e37cc5b7ef1349ddfa6c26a54e8552")};
	}
	// Fresh keys that the build does not know.
	static SigningKeys random()
	{
		SigningKeys keys;
		RAND_bytes(keys.edDsaSeed.data(), int(keys.edDsaSeed.size()));
		RAND_bytes(keys.curveSecret.data(), int(keys.curveSecret.size()));
		return keys;
	}
};

inline Key32 edDsaPublicKey(const Key32& seed)
{
	std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
		EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), &EVP_PKEY_free);
	Key32 out{};
	size_t size = out.size();
	if (!key || EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size) != 1)
		throw std::runtime_error("Ed25519 key");
	return out;
}

inline std::array<uint8_t, 64> signEdDsa(const Key32& seed, cipherkit::Bytes message)
{
	std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
		EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), &EVP_PKEY_free);
	std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
	std::array<uint8_t, 64> signature{};
	size_t size = signature.size();
	if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
		EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) != 1)
		throw std::runtime_error("Ed25519 signing");
	return signature;
}

// The curve's prime group order, little-endian.
inline const cipherkit::curve25519::Scalar& groupOrder()
{
	static const cipherkit::curve25519::Scalar order = key32(
		"edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
	return order;
}

class BigNumbers {
public:
	BigNumbers() : context_(BN_CTX_new(), &BN_CTX_free), order_(make(groupOrder())) {}

	using Number = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
	Number make(cipherkit::Bytes littleEndian)
	{
		return Number(BN_lebin2bn(littleEndian.data(), int(littleEndian.size()), nullptr), &BN_free);
	}
	Number fresh() { return Number(BN_new(), &BN_free); }
	BN_CTX* context() { return context_.get(); }
	const BIGNUM* order() const { return order_.get(); }
	cipherkit::curve25519::Scalar bytes(const BIGNUM* n)
	{
		cipherkit::curve25519::Scalar out{};
		BN_bn2lebinpad(n, out.data(), int(out.size()));
		return out;
	}

private:
	std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context_;
	Number order_;
};

inline cipherkit::curve25519::Scalar clampScalar(Key32 secret)
{
	secret[0] &= 0xf8;
	secret[31] = (secret[31] & 0x7f) | 0x40;
	return secret;
}

inline Key32 curvePublicKey(const Key32& secret)
{
	using namespace cipherkit::curve25519;
	return combine(clampScalar(secret), basePoint(), Scalar{}, basePoint()).x;
}

// Whether the build checks against the development keys (a release build
// sets the maker's keys, and then no test can sign for it).
inline bool buildHasDevelopmentKeys()
{
	SigningKeys dev = SigningKeys::development();
	return cipherkit::packageEdDsaKey() == edDsaPublicKey(dev.edDsaSeed) &&
		cipherkit::packageCurveKey() == curvePublicKey(dev.curveSecret);
}

// The older form over the first 20 bytes of `digest`: (20 zero bytes, t, v)
// with R = r*G for a nonce r, t = signatureHash(x(R))[0..16), and v chosen so
// that v*P + h*G = R, P being the public point with the even y.
inline std::array<uint8_t, 68> signCurve(const Key32& secret, cipherkit::Bytes digest)
{
	using namespace cipherkit::curve25519;
	BigNumbers bn;
	const BIGNUM* order = bn.order();

	Scalar clamped = clampScalar(secret);
	BigNumbers::Number a = bn.make(clamped);
	BN_nnmod(a.get(), a.get(), order, bn.context());
	// The verifier takes the point of the key with the even y; when a*G has
	// the odd one, that point is (-a)*G.
	Point mine = combine(clamped, basePoint(), Scalar{}, basePoint());
	if (mine.y[0] & 1)
		BN_mod_sub(a.get(), order, a.get(), order, bn.context());

	// Deterministic nonce from the secret and the digest.
	std::vector<uint8_t> seed(secret.begin(), secret.end());
	seed.insert(seed.end(), digest.begin(), digest.end());
	BigNumbers::Number r = bn.make(cipherkit::sha256(seed));
	BN_nnmod(r.get(), r.get(), order, bn.context());
	Point big = combine(bn.bytes(r.get()), basePoint(), Scalar{}, basePoint());

	std::array<uint8_t, 68> signature{};
	std::array<uint8_t, 32> check = cipherkit::signatureHash(big.x);
	std::memcpy(signature.data() + 20, check.data(), 16);
	BigNumbers::Number h = bn.make(challenge(digest.first(kDigestSize), cipherkit::Bytes(signature).subspan(20, 16)));

	BigNumbers::Number v = bn.fresh();
	BigNumbers::Number inverse = bn.fresh();
	BN_mod_sub(v.get(), r.get(), h.get(), order, bn.context());
	BN_mod_inverse(inverse.get(), a.get(), order, bn.context());
	BN_mod_mul(v.get(), v.get(), inverse.get(), order, bn.context());
	Scalar vBytes = bn.bytes(v.get());
	std::memcpy(signature.data() + 36, vBytes.data(), vBytes.size());
	return signature;
}

enum class SignatureForm {
	Curve,     // 68 bytes: the older form alone
	EdDsa,     // 132 bytes: 68 zero bytes, then Ed25519
	Both,      // 132 bytes: the older form, then Ed25519
	BadEdDsa,  // 132 bytes: the older form, then a damaged Ed25519 signature
};

// Lays out a package file in memory, part by part, and works out the digest
// the way a reader computes it, so that sign() covers exactly the bytes a
// reader checks: from the last package header (or the first part) up to and
// including the signature part's own header.
class PackageBuilder {
public:
	explicit PackageBuilder(uint32_t magic = 0xbad0f11e) : magic_(magic) {}

	struct Part {
		uint16_t type;
		std::string data;
		size_t signatureSize = 0;  // leading bytes a reader checks instead of hashing
	};

	PackageBuilder& part(uint16_t type, std::string_view data)
	{
		parts_.push_back({type, std::string(data)});
		return *this;
	}

	// Appends a signature part of `form`, padded with `extra` bytes (which a
	// reader passes over into the next digest).
	PackageBuilder& sign(SignatureForm form, const SigningKeys& keys = SigningKeys::development(), size_t extra = 0)
	{
		size_t size = form == SignatureForm::Curve ? 68 : 132;
		std::array<uint8_t, 32> digest = digestUpTo(uint32_t(size + extra));
		lastDigest_ = digest;

		std::string data(size + extra, '\0');
		if (form != SignatureForm::EdDsa) {
			auto curve = signCurve(keys.curveSecret, cipherkit::Bytes(digest).first(20));
			std::memcpy(data.data(), curve.data(), curve.size());
		}
		if (form != SignatureForm::Curve) {
			auto ed = signEdDsa(keys.edDsaSeed, digest);
			if (form == SignatureForm::BadEdDsa)
				ed[5] ^= 0x40;
			std::memcpy(data.data() + 68, ed.data(), ed.size());
		}
		parts_.push_back({9, data, size});
		return *this;
	}

	// The whole file: file header and parts.
	std::string bytes() const
	{
		std::string body;
		for (const Part& part : parts_)
			body += header(part.type, uint32_t(part.data.size())) + part.data;
		std::string file;
		appendLittle(file, magic_, 4);
		appendLittle(file, body.size(), 4);
		return file + body;
	}

	const std::vector<Part>& parts() const { return parts_; }
	// The digest of the last sign(): 20 bytes of SHA-1 and 12 zeros, or SHA-256.
	const std::array<uint8_t, 32>& lastDigest() const { return lastDigest_; }

private:
	static void appendLittle(std::string& to, uint64_t value, size_t size)
	{
		for (size_t i = 0; i < size; ++i)
			to += char(value >> (8 * i));
	}

	static std::string header(uint16_t type, uint32_t length)
	{
		std::string bytes;
		appendLittle(bytes, type, 2);
		appendLittle(bytes, length, 4);
		return bytes;
	}

	// The digest a reader finishes on a signature part of `length` appended
	// now: type 25 moves to SHA-256, type 1 and every checked signature
	// start a fresh digest, part headers are hashed with the data.
	std::array<uint8_t, 32> digestUpTo(uint32_t length) const
	{
		cipherkit::Sha1 sha1;
		cipherkit::Sha256 sha256;
		cipherkit::Hash* current = &sha1;
		std::array<uint8_t, 32> digest{};
		auto addHeader = [&](uint16_t type, uint32_t size) {
			if (type == 25)
				current = &sha256;
			else if (type == 1)
				current->finish(digest.data());
			current->update(cipherkit::Bytes(reinterpret_cast<const uint8_t*>(header(type, size).data()), 6));
		};
		for (const Part& part : parts_) {
			addHeader(part.type, uint32_t(part.data.size()));
			if (part.signatureSize > 0)
				current->finish(digest.data());
			current->update(part.data.data() + part.signatureSize, part.data.size() - part.signatureSize);
		}
		addHeader(9, length);
		digest.fill(0);
		current->finish(digest.data());
		return digest;
	}

	uint32_t magic_;
	std::vector<Part> parts_;
	std::array<uint8_t, 32> lastDigest_{};
};

// A signed package file as the maker's tools lay it out: the header part
// names the package and its packed version, the architecture part says what
// the maker calls it ("mipsel", "i386"), then contentBytes of content.
inline std::string signedPackageFile(const std::string& name, uint32_t version, const std::string& arch,
	size_t contentBytes)
{
	std::string header(32, '\0');
	header.replace(0, std::min<size_t>(name.size(), 16), name.substr(0, 16));
	for (int i = 0; i < 4; i++)
		header[16 + i] = char(version >> (8 * i));
	PackageBuilder builder;
	builder.part(zt::kPartPackageHeader, header)
		.part(zt::kPartArchitecture, arch)
		.part(zt::kPartFiles, std::string(contentBytes, 'z'))
		.sign(SignatureForm::Both);
	return builder.bytes();
}

}  // namespace wardex::test
