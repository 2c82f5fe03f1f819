// Ed25519 signature checks (RFC 8032, pure form) over OpenSSL's libcrypto.
#pragma once

#include "platform/cipherkit/digest.h"

namespace cipherkit::eddsa {

constexpr size_t kPublicKeySize = 32;
constexpr size_t kSignatureSize = 64;

// True when `signature` is a valid Ed25519 signature of `message` under
// `publicKey`. A key or signature of the wrong size, or a key that is not a
// point of the curve, gives false.
bool verify(Bytes publicKey, Bytes message, Bytes signature);

}  // namespace cipherkit::eddsa
