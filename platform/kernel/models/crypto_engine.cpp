// The packet engine's work: for each command descriptor, CBC-encrypt or
// decrypt from the source into the destination and, for AEAD, compute the
// HMAC over the hashed region starting from the chaining values the driver
// precomputed.
#include "platform/kernel/models/crypto_engine.h"

#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/kernel/harness.h"

namespace kstub {

namespace {

constexpr uint32_t slots = 128;
constexpr uint32_t errBadAddress = 0x01, errBadLength = 0x02, errBadMode = 0x04;

const EVP_CIPHER* cipherFor(uint32_t code, uint32_t keyCode)
{
	if (code == 1)
		return EVP_des_ede3_cbc();
	if (code != 3)
		return nullptr;
	switch (keyCode) {
	case 2:
		return EVP_aes_128_cbc();
	case 3:
		return EVP_aes_192_cbc();
	case 4:
		return EVP_aes_256_cbc();
	default:
		return nullptr;
	}
}

// One cipher context for the engine's life; CBC runs in place. The key
// schedule is kept while requests use the same key and direction, as an
// engine's key cache would.
struct CipherContext {
	std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
	const EVP_CIPHER* cipher = nullptr;
	uint8_t key[32] = {};
	bool decrypt = false;
};

bool runCipher(const EVP_CIPHER* c, const uint8_t* key, const uint8_t* iv, bool decrypt, uint8_t* data, int len)
{
	static thread_local CipherContext cached;
	EVP_CIPHER_CTX* ctx = cached.ctx.get();
	size_t keyLength = size_t(EVP_CIPHER_key_length(c));
	bool sameKey = cached.cipher == c && cached.decrypt == decrypt && std::memcmp(cached.key, key, keyLength) == 0;
	bool ready = sameKey
		? EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, decrypt ? 0 : 1)
		: EVP_CipherInit_ex(ctx, c, nullptr, key, iv, decrypt ? 0 : 1) && EVP_CIPHER_CTX_set_padding(ctx, 0);
	cached.cipher = ready ? c : nullptr;
	cached.decrypt = decrypt;
	std::memcpy(cached.key, key, keyLength);
	int out = 0, fin = 0;
	return ready && EVP_CipherUpdate(ctx, data, &out, data, len) && EVP_CipherFinal_ex(ctx, data + out, &fin);
}

// Continues a hash whose first 64-byte block (key ^ pad) is already in the
// chaining values, over data; returns the digest.
std::vector<uint8_t> continueHash(uint32_t hashCode, const uint8_t* chain, const uint8_t* data, size_t len)
{
	std::vector<uint8_t> out;
	if (hashCode == 0) {
		MD5_CTX c;
		MD5_Init(&c);
		std::memcpy(&c.A, chain, 4), std::memcpy(&c.B, chain + 4, 4), std::memcpy(&c.C, chain + 8, 4),
			std::memcpy(&c.D, chain + 12, 4);
		c.Nl = 512;
		MD5_Update(&c, data, len);
		out.resize(16);
		MD5_Final(out.data(), &c);
	} else if (hashCode == 1) {
		SHA_CTX c;
		SHA1_Init(&c);
		std::memcpy(&c.h0, chain, 4), std::memcpy(&c.h1, chain + 4, 4), std::memcpy(&c.h2, chain + 8, 4);
		std::memcpy(&c.h3, chain + 12, 4), std::memcpy(&c.h4, chain + 16, 4);
		c.Nl = 512;
		SHA1_Update(&c, data, len);
		out.resize(20);
		SHA1_Final(out.data(), &c);
	} else {
		SHA256_CTX c;
		SHA256_Init(&c);
		std::memcpy(c.h, chain, 32);
		c.Nl = 512;
		SHA256_Update(&c, data, len);
		out.resize(32);
		SHA256_Final(out.data(), &c);
	}
	return out;
}

// The engine hands SHA digests over as little-endian words: each 4-byte
// group reversed (the driver swaps them back).
void putDigest(uint8_t* to, const std::vector<uint8_t>& digest, size_t n, bool swapWords)
{
	for (size_t i = 0; i < n && i < digest.size(); i++)
		to[i] = swapWords ? digest[(i & ~size_t(3)) + 3 - (i & 3)] : digest[i];
}

}  // namespace

CryptoEngineModel::CryptoEngineModel() { attachModel(physBase, 0x1000, *this); }

CryptoEngineModel::~CryptoEngineModel() { detachModel(*this); }

uint32_t CryptoEngineModel::registerValue(uint32_t offset) const
{
	auto it = written.find(offset);
	return it == written.end() ? 0 : it->second;
}

uint32_t CryptoEngineModel::read32(uint32_t offset)
{
	switch (offset) {
	case 0x1fc:
		return version;
	case 0x094:
		return ready & 0xff;
	case 0x098:
		return ringStart;
	case 0x204:
		return pending;
	default:
		return registerValue(offset);
	}
}

void CryptoEngineModel::write32(uint32_t offset, uint32_t value)
{
	written[offset] = value;
	switch (offset) {
	case 0x100:
		engineConfig = value;
		if (value == 3) {  // reset
			ready = pending = 0;
			commandIndex = ringStart;
		}
		break;
	case 0x090:
		runCommands(value);
		break;
	case 0x094:
		ready -= value < ready ? value : ready;
		break;
	case 0x204:
		pending &= ~value;
		break;
	case 0x210:
		enabled |= value;
		raiseIfDue();
		break;
	case 0x214:
		enabled &= ~value;
		break;
	}
}

void CryptoEngineModel::raiseIfDue()
{
	if (ready)
		pending |= 2;
	if (pending & enabled & 2)
		kh_irq_raise(irq);
}

void CryptoEngineModel::runCommands(uint32_t count)
{
	uint32_t cdr = registerValue(0x080), rdr = registerValue(0x084);
	for (uint32_t n = 0; n < count && running(); n++) {
		auto* cmd = reinterpret_cast<uint32_t*>(dmaView(cdr + commandIndex * 32, 32));
		auto* res = reinterpret_cast<uint32_t*>(dmaView(rdr + commandIndex * 32, 32));
		if (!cmd || !res)
			return;
		uint32_t dsc[8];
		std::memcpy(dsc, cmd, sizeof dsc);
		if (undoneLeft) {
			undoneLeft--;
			dsc[6] = 0;  // nothing of an unfinished slot is to be relied on
		} else {
			uint32_t error = (dsc[7] & (1u << 22)) ? process(dsc) : errBadMode;
			dsc[0] |= 2 | (error << 16);
			dsc[7] |= 1u << 23;
			processedCount++;
		}
		std::memcpy(res, dsc, sizeof dsc);
		commandIndex = (commandIndex + 1) % slots;
		ready++;
	}
	raiseIfDue();
}

uint32_t CryptoEngineModel::process(uint32_t* dsc)
{
	uint8_t* sa = dmaView(dsc[3], 128);
	uint8_t* state = dmaView(dsc[4], 56);
	uint32_t len = dsc[7] & 0xfffff;
	if (!sa || !state)
		return errBadAddress;
	uint32_t cmd0, cmd1;
	std::memcpy(&cmd0, sa, 4);
	std::memcpy(&cmd1, sa + 4, 4);
	const EVP_CIPHER* cipher = cipherFor((cmd0 >> 8) & 0xf, (cmd1 >> 24) & 0x1f);
	bool decrypt = cmd0 & 8;
	uint32_t op = cmd0 & 7;
	if (!cipher || ((cmd0 >> 24) & 3) != 2)
		return errBadMode;
	int block = EVP_CIPHER_block_size(cipher);
	const uint8_t* key = sa + 8;
	if (op == 0) {
		uint8_t* src = dmaView(dsc[1], len);
		uint8_t* dst = dmaView(dsc[2], len);
		if (!src || !dst)
			return errBadAddress;
		if (len % uint32_t(block))
			return errBadLength;
		std::memmove(dst, src, len);
		return runCipher(cipher, key, state, decrypt, dst, int(len)) ? 0 : errBadMode;
	}
	// AEAD: the source holds the hashed region (associated data, IV and
	// payload); the payload's result goes to the destination, followed by
	// the ICV when encrypting. The region is worked on in a copy, so a
	// destination inside the source (in place) is as good as any other.
	uint32_t hashCode = (cmd0 >> 12) & 0xf, icv = ((cmd0 >> 20) & 0xf) * 4;
	uint32_t skip = ((cmd1 >> 16) & 0xff) * 4;
	const uint8_t* source = dmaView(dsc[1], len);
	if (!source || skip > len || hashCode == 2 || hashCode > 3)
		return source ? errBadMode : errBadAddress;
	uint32_t payload = len - skip;
	uint8_t* out = dmaView(dsc[2], payload + (decrypt ? 0 : icv));
	if (!out)
		return errBadAddress;
	if (payload % uint32_t(block))
		return errBadLength;
	std::vector<uint8_t> region(source, source + len);
	if (!decrypt && !runCipher(cipher, key, state, false, region.data() + skip, int(payload)))
		return errBadMode;
	std::vector<uint8_t> inner = continueHash(hashCode, sa + 40, region.data(), len);
	std::vector<uint8_t> digest = continueHash(hashCode, sa + 72, inner.data(), inner.size());
	bool swap = hashCode != 0;
	putDigest(state + 24, digest, 32, swap);
	if (decrypt && !runCipher(cipher, key, state, true, region.data() + skip, int(payload)))
		return errBadMode;
	std::memcpy(out, region.data() + skip, payload);
	if (!decrypt)
		putDigest(out + payload, digest, icv, swap);
	return 0;
}

}  // namespace kstub
