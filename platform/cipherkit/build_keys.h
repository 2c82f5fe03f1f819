// The package signing public keys this build checks against. They are build
// settings (compile definitions with development defaults), never files.
#pragma once

#include <array>
#include <cstdint>

namespace cipherkit {

// Ed25519 public key of the current signature form.
const std::array<uint8_t, 32>& packageEdDsaKey();

// x coordinate (32 bytes, little-endian) of the Curve25519 public key of the
// older signature form.
const std::array<uint8_t, 32>& packageCurveKey();

}  // namespace cipherkit
