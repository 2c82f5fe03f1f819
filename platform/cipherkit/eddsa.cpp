// Ed25519 checks through libcrypto's EVP_DigestVerify (no pre-hash).
#include "platform/cipherkit/eddsa.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace cipherkit::eddsa {

namespace {

bool check(Bytes publicKey, Bytes message, Bytes signature)
{
	if (publicKey.size() != kPublicKeySize || signature.size() != kSignatureSize)
		return false;
	std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
		EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), &EVP_PKEY_free);
	if (!key)
		return false;
	std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
	if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
		return false;
	return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace

bool verify(Bytes publicKey, Bytes message, Bytes signature)
{
	bool valid = check(publicKey, message, signature);
	// A refused key or signature leaves its reason on the thread's error queue;
	// nobody reads it, so it must not pile up there.
	if (!valid)
		ERR_clear_error();
	return valid;
}

}  // namespace cipherkit::eddsa
