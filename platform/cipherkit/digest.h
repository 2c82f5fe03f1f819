// SHA-1 and SHA-256 over OpenSSL's libcrypto: running hashes that are fed in
// parts and finished into a digest, and one-shot helpers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct evp_md_ctx_st;
struct evp_md_st;

namespace cipherkit {

using Bytes = std::span<const uint8_t>;

// A running hash. finish() writes the digest and leaves the object ready for a
// new digest, so one object hashes a series of back-to-back inputs.
class Hash {
public:
	virtual ~Hash();
	Hash(const Hash&) = delete;
	Hash& operator=(const Hash&) = delete;

	void update(const void* data, size_t size);
	void update(Bytes data) { update(data.data(), data.size()); }
	// Writes size() bytes to `out` and starts a new digest.
	void finish(uint8_t* out);
	size_t size() const { return size_; }

protected:
	explicit Hash(const evp_md_st* kind);

private:
	void restart();

	const evp_md_st* kind_;
	evp_md_ctx_st* context_;
	size_t size_;  // bytes of a digest
};

class Sha1 : public Hash {
public:
	static constexpr size_t kSize = 20;
	Sha1();
};

class Sha256 : public Hash {
public:
	static constexpr size_t kSize = 32;
	Sha256();
};

std::array<uint8_t, Sha1::kSize> sha1(Bytes data);
std::array<uint8_t, Sha256::kSize> sha256(Bytes data);

}  // namespace cipherkit
