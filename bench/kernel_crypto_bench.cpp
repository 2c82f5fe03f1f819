// AES-128-CBC with HMAC-SHA1 on 1,500-byte payloads: requests per second
// through the crypto engine driver and the engine model, beside OpenSSL
// doing the same cipher and HMAC directly, by turns in the same run (each
// request through the driver is followed by one OpenSSL request, each timed
// on its own). The ratio is the driver's own
// overhead (descriptors, pool entries, interrupt and tasklet) on top of the
// work the model hands to OpenSSL.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/by_turns.h"
#include "platform/kernel/client/crypto_client.h"
#include "platform/kernel/harness.h"
#include "platform/kernel/models/crypto_engine.h"

namespace {

constexpr size_t payloadBytes = 1500 / 16 * 16 + 16;  // 1,504: CBC needs whole blocks
constexpr size_t assocBytes = 8, ivBytes = 16;
constexpr int64_t kRequests = 100000;

// OpenSSL at its quickest: the key schedule and the HMAC pads set up once,
// only the IV, the cipher pass and the HMAC per request.
class OpenSslDirect {
public:
	OpenSslDirect()
	{
		EVP_EncryptInit_ex(ctx_, EVP_aes_128_cbc(), nullptr, key_, nullptr);
		EVP_CIPHER_CTX_set_padding(ctx_, 0);
		HMAC_Init_ex(hctx_, authKey_, sizeof authKey_, EVP_sha1(), nullptr);
	}
	~OpenSslDirect()
	{
		HMAC_CTX_free(hctx_);
		EVP_CIPHER_CTX_free(ctx_);
	}
	OpenSslDirect(const OpenSslDirect&) = delete;
	OpenSslDirect& operator=(const OpenSslDirect&) = delete;

	void request()
	{
		int n = 0;
		EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, buf_.data() + assocBytes);
		EVP_EncryptUpdate(ctx_, out_.data(), &n, buf_.data() + assocBytes + ivBytes, int(payloadBytes));
		std::memcpy(buf_.data() + assocBytes + ivBytes, out_.data(), payloadBytes);
		unsigned len = 0;
		HMAC_Init_ex(hctx_, nullptr, 0, nullptr, nullptr);
		HMAC_Update(hctx_, buf_.data(), assocBytes + ivBytes + payloadBytes);
		HMAC_Final(hctx_, mac_, &len);
		benchmark::DoNotOptimize(mac_);
	}

private:
	std::vector<unsigned char> buf_ = std::vector<unsigned char>(assocBytes + ivBytes + payloadBytes + 64);
	std::vector<unsigned char> out_ = std::vector<unsigned char>(payloadBytes + 32);
	unsigned char key_[16] = {}, authKey_[20] = {}, mac_[EVP_MAX_MD_SIZE] = {};
	EVP_CIPHER_CTX* ctx_ = EVP_CIPHER_CTX_new();
	HMAC_CTX* hctx_ = HMAC_CTX_new();
};

// One OpenSSL request, in seconds.
double timedOpenSslRequest(int64_t)
{
	static OpenSslDirect openssl;
	bench::Stopwatch watch;
	openssl.request();
	return watch.seconds();
}
bench::ByTurns<double> openSslTurns(timedOpenSslRequest);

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
	for (auto _ : state) {
		bench::Stopwatch watch;
		bool ok = request();
		state.SetIterationTime(watch.seconds());
		if (!ok) {
			state.SkipWithError("request failed");
			break;
		}
		openSslTurns.take();
	}
	state.SetItemsProcessed(state.iterations());
	state.SetLabel("vs BM_OpenSslDirect");
	kh_user_free(buf);
	kc_close(tfm, 1);
	kh_module_unload("soccrypto");
	engine.reset();
	kh_reset();
}
BENCHMARK(BM_DriverAndEngine)->Iterations(bench::turnCount(kRequests))->UseManualTime();

// The requests taken by turns with the driver's; its own when those did not run.
void BM_OpenSslDirect(benchmark::State& state)
{
	bench::reportTurns(state, openSslTurns, 0, "");
	state.SetItemsProcessed(state.iterations());
	state.SetLabel("measured by turns with BM_DriverAndEngine");
}
BENCHMARK(BM_OpenSslDirect)->Iterations(bench::turnCount(kRequests))->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
