// SHA-1 and SHA-256 through libcrypto's EVP digests.
#include "platform/cipherkit/digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace cipherkit {

namespace {

// libcrypto fails these calls only when it cannot allocate or the digest is
// not available at all; neither leaves a way to go on hashing.
void require(bool ok, const char* what)
{
	if (!ok) {
		std::fprintf(stderr, "cipherkit: %s failed\n", what);
		std::abort();
	}
}

}  // namespace

Hash::Hash(const evp_md_st* kind) : kind_(kind), context_(EVP_MD_CTX_new())
{
	require(context_ != nullptr, "EVP_MD_CTX_new");
	size_ = size_t(EVP_MD_get_size(kind_));
	restart();
}

Hash::~Hash() { EVP_MD_CTX_free(context_); }

void Hash::restart() { require(EVP_DigestInit_ex(context_, kind_, nullptr) == 1, "EVP_DigestInit_ex"); }

void Hash::update(const void* data, size_t size)
{
	if (size > 0)
		require(EVP_DigestUpdate(context_, data, size) == 1, "EVP_DigestUpdate");
}

void Hash::finish(uint8_t* out)
{
	unsigned int written = 0;
	require(EVP_DigestFinal_ex(context_, out, &written) == 1, "EVP_DigestFinal_ex");
	restart();
}

Sha1::Sha1() : Hash(EVP_sha1()) {}

Sha256::Sha256() : Hash(EVP_sha256()) {}

namespace {

template <class Kind>
std::array<uint8_t, Kind::kSize> digestOf(Bytes data)
{
	std::array<uint8_t, Kind::kSize> digest;
	Kind hash;
	hash.update(data);
	hash.finish(digest.data());
	return digest;
}

}  // namespace

std::array<uint8_t, Sha1::kSize> sha1(Bytes data) { return digestOf<Sha1>(data); }

std::array<uint8_t, Sha256::kSize> sha256(Bytes data) { return digestOf<Sha256>(data); }

}  // namespace cipherkit
