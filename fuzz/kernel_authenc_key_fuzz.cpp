// Key blobs for the crypto engine's AEAD algorithms come from outside the
// kernel (the IPsec key daemon): setkey must take any bytes without harm,
// answering 0 or -22. The first byte picks the algorithm.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/kernel/client/crypto_client.h"
#include "platform/kernel/harness.h"
#include "platform/kernel/models/crypto_engine.h"

namespace {

const char* const algorithms[] = {
	"authenc(hmac(md5),cbc(des3_ede))",
	"authenc(hmac(sha1),cbc(des3_ede))",
	"authenc(hmac(sha256),cbc(des3_ede))",
	"authenc(hmac(md5),cbc(aes))",
	"authenc(hmac(sha1),cbc(aes))",
	"authenc(hmac(sha256),cbc(aes))",
};

bool loadDriver()
{
	kh_reset();
	static auto engine = std::make_unique<kstub::CryptoEngineModel>();
	return kh_module_load("soccrypto") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool loaded = loadDriver();
	if (!loaded)
		__builtin_trap();
	if (size < 1)
		return 0;
	void* tfm = kc_open(algorithms[data[0] % 6], 1);
	unsigned flags = 0;
	int result = kc_setkey(tfm, 1, data + 1, unsigned(size - 1), &flags);
	if (result != 0 && result != -22)
		__builtin_trap();
	kc_close(tfm, 1);
	if (kh_fault_count())
		__builtin_trap();
	return 0;
}
