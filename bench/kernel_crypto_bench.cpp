// AES-128-CBC with HMAC-SHA1 on 1,500-byte payloads: requests per second
// through the crypto engine driver and the engine model, beside OpenSSL
// doing the same cipher and HMAC directly. The ratio is the driver's own
// overhead (descriptors, pool entries, interrupt and tasklet) on top of the
// work the model hands to OpenSSL.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/kernel/client/crypto_client.h"
#include "platform/kernel/harness.h"
#include "platform/kernel/models/crypto_engine.h"

namespace {

constexpr size_t payloadBytes = 1500 / 16 * 16 + 16;  // 1,504: CBC needs whole blocks
constexpr size_t assocBytes = 8, ivBytes = 16;

void BM_DriverAndEngine(benchmark::State& state)
{
	kh_reset();
	auto engine = std::make_unique<kstub::CryptoEngineModel>();
	if (kh_module_load("soccrypto") != 0) {
		state.SkipWithError("module did not load");
		return;
	}
	void* tfm = kc_open("authenc(hmac(sha1),cbc(aes))", 1);
	unsigned char key[8 + 20 + 16] = {8, 0, 1, 0, 0, 0, 0, 16};
	unsigned flags = 0;
	kc_setkey(tfm, 1, key, sizeof key, &flags);
	auto* buf = static_cast<unsigned char*>(kh_user_alloc(assocBytes + ivBytes + payloadBytes + 64));
	auto request = [&] {
		int ret = 0;
		kc_req* r = kc_aead(tfm, KC_ENCRYPT, buf, assocBytes, payloadBytes, nullptr, 0, &ret);
		kh_run_pending();
		bool ok = kc_result(r) == 0;
		kc_free(r);
		return ok;
	};
	request();  // OpenSSL sets itself up on first use, outside the measurement
	for (auto _ : state)
		if (!request())
			state.SkipWithError("request failed");
	state.SetItemsProcessed(state.iterations());
	state.SetLabel("vs BM_OpenSslDirect");
	kh_user_free(buf);
	kc_close(tfm, 1);
	kh_module_unload("soccrypto");
	engine.reset();
	kh_reset();
}
BENCHMARK(BM_DriverAndEngine);

// OpenSSL at its quickest: the key schedule and the HMAC pads set up once,
// only the IV, the cipher pass and the HMAC per request.
void BM_OpenSslDirect(benchmark::State& state)
{
	std::vector<unsigned char> buf(assocBytes + ivBytes + payloadBytes + 64), out(payloadBytes + 32);
	unsigned char key[16] = {}, authKey[20] = {}, mac[EVP_MAX_MD_SIZE];
	EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
	HMAC_CTX* hctx = HMAC_CTX_new();
	EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, nullptr);
	EVP_CIPHER_CTX_set_padding(ctx, 0);
	HMAC_Init_ex(hctx, authKey, sizeof authKey, EVP_sha1(), nullptr);
	for (auto _ : state) {
		int n = 0;
		EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, buf.data() + assocBytes);
		EVP_EncryptUpdate(ctx, out.data(), &n, buf.data() + assocBytes + ivBytes, int(payloadBytes));
		std::memcpy(buf.data() + assocBytes + ivBytes, out.data(), payloadBytes);
		unsigned len = 0;
		HMAC_Init_ex(hctx, nullptr, 0, nullptr, nullptr);
		HMAC_Update(hctx, buf.data(), assocBytes + ivBytes + payloadBytes);
		HMAC_Final(hctx, mac, &len);
		benchmark::DoNotOptimize(mac);
	}
	HMAC_CTX_free(hctx);
	EVP_CIPHER_CTX_free(ctx);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslDirect);

}  // namespace

BENCHMARK_MAIN();
