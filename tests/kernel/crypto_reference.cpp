/*
 * Supplies expected results computed by OpenSSL, apart from the driver and the engine model. A
 * test takes a row of the table, encrypts with its cipher name, hashes associated data, IV and
 * ciphertext with its digest name, and cuts the hash to the row's ICV length. The key blob helper
 * packs the same two keys for the kernel side.
 */
#include "tests/kernel/crypto_reference.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>

const std::vector<AlgorithmCase>& allAlgorithms()
{
	static const std::vector<AlgorithmCase> all = {
		{"authenc(hmac(md5),cbc(des3_ede))", true, "DES-EDE3-CBC", "MD5", 24, 8, 12},
		{"authenc(hmac(sha1),cbc(des3_ede))", true, "DES-EDE3-CBC", "SHA1", 24, 8, 12},
		{"authenc(hmac(sha256),cbc(des3_ede))", true, "DES-EDE3-CBC", "SHA256", 24, 8, 16},
		{"authenc(hmac(md5),cbc(aes))", true, "AES-128-CBC", "MD5", 16, 16, 12},
		{"authenc(hmac(sha1),cbc(aes))", true, "AES-192-CBC", "SHA1", 24, 16, 12},
		{"authenc(hmac(sha256),cbc(aes))", true, "AES-256-CBC", "SHA256", 32, 16, 16},
		{"cbc(des3_ede)", false, "DES-EDE3-CBC", "", 24, 8, 0},
		{"cbc(aes)", false, "AES-128-CBC", "", 16, 16, 0},
	};
	return all;
}

Bytes fromHex(const std::string& hex)
{
	Bytes out;
	// Two digits make a byte; an odd last digit is dropped, so "abc" gives the single byte 0xab.
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
	return out;
}

Bytes randomBytes(size_t n, uint32_t seed)
{
	std::mt19937 gen(seed);
	Bytes out(n);
	for (auto& b : out)
		b = uint8_t(gen());
	return out;
}

Bytes cbcEncrypt(const std::string& cipher, const Bytes& key, const Bytes& iv, const Bytes& plain)
{
	EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
	Bytes out(plain.size() + 32);
	int n = 0, fin = 0;
	EVP_EncryptInit_ex(ctx, EVP_get_cipherbyname(cipher.c_str()), nullptr, key.data(), iv.data());
	// Without padding the output is as long as the input, which therefore has to be whole blocks;
	// a leftover part makes the final step fail.
	EVP_CIPHER_CTX_set_padding(ctx, 0);
	EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), int(plain.size()));
	EVP_EncryptFinal_ex(ctx, out.data() + n, &fin);
	EVP_CIPHER_CTX_free(ctx);
	out.resize(size_t(n + fin));
	return out;
}

Bytes hmac(const std::string& digest, const Bytes& key, const Bytes& data)
{
	Bytes out(EVP_MAX_MD_SIZE);
	unsigned len = 0;
	HMAC(EVP_get_digestbyname(digest.c_str()), key.data(), int(key.size()), data.data(), data.size(), out.data(), &len);
	out.resize(len);
	return out;
}

Bytes authencKey(const Bytes& authKey, const Bytes& encKey)
{
	// Routing attribute: length 8, type 1, then the cipher key's length (big-endian).
	Bytes blob = {8, 0, 1, 0, 0, 0, 0, uint8_t(encKey.size())};
	// The authentication key has no length field: it is what lies between the 8-byte header and
	// the cipher key, so a 44-byte blob with a 16-byte cipher key leaves 20.
	blob.insert(blob.end(), authKey.begin(), authKey.end());
	blob.insert(blob.end(), encKey.begin(), encKey.end());
	return blob;
}
