// The software hashes behind crypto_alloc_shash, with their state exported
// in the kernel's layout (md5: four words first; sha1 and sha256: a 64-bit
// byte count, then the words).
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/kernel/host/host.h"

namespace {

// One size fits all three hashes. Nothing in it records which member is in use, so the caller must
// pass the same kind from init to final.
union HashContext {
	MD5_CTX md5;
	SHA_CTX sha1;
	SHA256_CTX sha256;
};

}  // namespace

// Callers must stop at -1, because kh_host_hash_size uses kind as an index.
extern "C" int kh_host_hash_kind(const char* name)
{
	std::string n = name;
	if (n == "md5")
		return 0;
	if (n == "sha1")
		return 1;
	if (n == "sha256")
		return 2;
	return -1;
}

extern "C" unsigned int kh_host_hash_size(int kind, int what)
{
	static const unsigned digest[] = {16, 20, 32};
	// These must equal what kh_host_hash_export writes: 88, 92 and 104 bytes.
	static const unsigned state[] = {16 + 64 + 8, 8 + 20 + 64, 8 + 32 + 64};
	switch (what) {
	case 0:
		return digest[kind];
	case 1:
		return 64;
	case 2:
		return state[kind];
	default:
		return sizeof(HashContext);
	}
}

extern "C" void kh_host_hash_init(int kind, void* ctx)
{
	auto* c = static_cast<HashContext*>(ctx);
	if (kind == 0)
		MD5_Init(&c->md5);
	else if (kind == 1)
		SHA1_Init(&c->sha1);
	else
		SHA256_Init(&c->sha256);
}

extern "C" void kh_host_hash_update(int kind, void* ctx, const void* data, unsigned long len)
{
	auto* c = static_cast<HashContext*>(ctx);
	if (kind == 0)
		MD5_Update(&c->md5, data, len);
	else if (kind == 1)
		SHA1_Update(&c->sha1, data, len);
	else
		SHA256_Update(&c->sha256, data, len);
}

extern "C" void kh_host_hash_final(int kind, void* ctx, void* out)
{
	auto* c = static_cast<HashContext*>(ctx);
	auto* o = static_cast<unsigned char*>(out);
	if (kind == 0)
		MD5_Final(o, &c->md5);
	else if (kind == 1)
		SHA1_Final(o, &c->sha1);
	else
		SHA256_Final(o, &c->sha256);
}

// Reads the context without finishing it, so hashing can go on afterwards. The words are copied in
// the host's byte order, not the digest's.
extern "C" void kh_host_hash_export(int kind, const void* ctx, void* out)
{
	auto* c = static_cast<const HashContext*>(ctx);
	auto* o = static_cast<unsigned char*>(out);
	if (kind == 0) {
		uint32_t words[4] = {c->md5.A, c->md5.B, c->md5.C, c->md5.D};
		// OpenSSL counts bits in two 32-bit halves; after 3 bytes Nl is 24, which gives 3.
		uint64_t bytes = ((uint64_t(c->md5.Nh) << 32) | c->md5.Nl) / 8;
		std::memcpy(o, words, 16);
		// The buffer holds the input not yet hashed as a full block: after 100 bytes, its first 36
		// count and the rest is leftover.
		std::memcpy(o + 16, c->md5.data, 64);
		std::memcpy(o + 80, &bytes, 8);
	} else if (kind == 1) {
		uint64_t bytes = ((uint64_t(c->sha1.Nh) << 32) | c->sha1.Nl) / 8;
		uint32_t words[5] = {c->sha1.h0, c->sha1.h1, c->sha1.h2, c->sha1.h3, c->sha1.h4};
		std::memcpy(o, &bytes, 8);
		std::memcpy(o + 8, words, 20);
		std::memcpy(o + 28, c->sha1.data, 64);
	} else {
		uint64_t bytes = ((uint64_t(c->sha256.Nh) << 32) | c->sha256.Nl) / 8;
		std::memcpy(o, &bytes, 8);
		std::memcpy(o + 8, c->sha256.h, 32);
		// Offset 40 is the 8-byte count plus eight 4-byte words; SHA-1 has five words, hence 28
		// above.
		std::memcpy(o + 40, c->sha256.data, 64);
	}
}
