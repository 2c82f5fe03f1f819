// The same work done by OpenSSL directly: what the driver and engine must
// produce, and the kernel's key blob for authenc algorithms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct AlgorithmCase {
	std::string name;
	bool aead;
	std::string cipher;  // OpenSSL cipher name
	std::string digest;  // OpenSSL digest name, "" for block ciphers
	size_t keyLength;
	size_t block;
	size_t icv;  // ICV bytes the engine writes
};

const std::vector<AlgorithmCase>& allAlgorithms();
Bytes fromHex(const std::string& hex);
Bytes randomBytes(size_t n, uint32_t seed);
Bytes cbcEncrypt(const std::string& cipher, const Bytes& key, const Bytes& iv, const Bytes& plain);
Bytes hmac(const std::string& digest, const Bytes& key, const Bytes& data);
Bytes authencKey(const Bytes& authKey, const Bytes& encKey);
