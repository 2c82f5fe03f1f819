// The crypto engine driver through the kernel's crypto interface, against
// the engine model, with OpenSSL doing the same work as the reference.
#include <cstring>
#include <memory>
#include <string>

#include "platform/kernel/client/crypto_client.h"
#include "platform/kernel/models/crypto_engine.h"
#include "tests/kernel/crypto_reference.h"
#include "tests/kernel/kernel_fixture.h"

namespace {

// User memory for one request: associated data, IV, payload, ICV room.
class UserBuffer {
public:
	explicit UserBuffer(size_t n) : size(n), p(static_cast<uint8_t*>(kh_user_alloc(n))) {}
	~UserBuffer() { kh_user_free(p); }
	// The destructor frees p, so a copy would free the same user memory twice.
	UserBuffer(const UserBuffer&) = delete;
	UserBuffer& operator=(const UserBuffer&) = delete;
	void put(size_t at, const Bytes& b)
	{
		if (!b.empty())
			std::memcpy(p + at, b.data(), b.size());
	}
	// Neither put nor get checks bounds; the caller keeps at + n within size.
	Bytes get(size_t at, size_t n) const { return Bytes(p + at, p + at + n); }
	size_t size;
	uint8_t* p;
};

// Both codes are negative errno values in the target's MIPS numbering: -150 is -EINPROGRESS,
// meaning queued with the result to follow, and -77 is -EBADMSG. submitted is what the submitting
// call gave back, completed what the request ended with once pending work had run.
struct Outcome {
	int submitted;
	int completed;
	Bytes out;   // payload (and ICV after encryption)
	Bytes lead;  // associated data and IV as the request left them
};

class CryptoTest : public KernelTest {
protected:
	void SetUp() override
	{
		KernelTest::SetUp();
		// The module is not loaded here, so that a test can still set the engine's version or ring
		// start, which has to happen before the driver starts.
		engine = std::make_unique<kstub::CryptoEngineModel>();
	}
	void TearDown() override
	{
		// A test may have unloaded the module itself or never got it loaded. The unload comes
		// before the fault check, so that faults on the exit path count too, and before the engine
		// model goes away, because the driver still works on its registers while it stops.
		if (kh_module_is_loaded("soccrypto"))
			kh_module_unload("soccrypto");
		EXPECT_EQ(faults(), "");
		engine.reset();
		KernelTest::TearDown();
	}
	void load() { ASSERT_EQ(kh_module_load("soccrypto"), 0) << log(); }

	// For an AEAD the two keys are packed into one blob; for a plain cipher authKey is ignored. A
	// refused key marks the test as failed but the handle is still returned, and the caller closes
	// it with the matching AEAD flag.
	void* open(const AlgorithmCase& alg, const Bytes& key, const Bytes& authKey = Bytes(20, 0x0b))
	{
		void* tfm = kc_open(alg.name.c_str(), alg.aead);
		unsigned flags = 0;
		Bytes blob = alg.aead ? authencKey(authKey, key) : key;
		EXPECT_EQ(kc_setkey(tfm, alg.aead, blob.data(), unsigned(blob.size()), &flags), 0) << alg.name;
		return tfm;
	}

	// One AEAD request run to completion; split > 0 puts the payload's tail
	// in a second scatter-list entry.
	Outcome aead(void* tfm, int op, const Bytes& assoc, const Bytes& iv, const Bytes& payload, size_t split = 0)
	{
		// The request lies in one piece as associated data, IV, payload and spare room. With 8
		// bytes of associated data and a 16-byte IV the payload starts at 24. The 64 spare bytes
		// in each buffer take the ICV and the extra bytes read back below.
		UserBuffer buf(assoc.size() + iv.size() + payload.size() + 64), tail(payload.size() + 64);
		buf.put(0, assoc);
		buf.put(assoc.size(), iv);
		// A split of 16 in a 48-byte payload leaves 16 bytes in buf and puts 32 in tail; a split
		// of 0 keeps the payload whole. The split must not exceed the payload's length.
		size_t first = split ? split : payload.size();
		buf.put(assoc.size() + iv.size(), Bytes(payload.begin(), payload.begin() + long(first)));
		if (split)
			tail.put(0, Bytes(payload.begin() + long(first), payload.end()));
		Outcome o{};
		kc_req* r = kc_aead(tfm, op, buf.p, unsigned(assoc.size()), unsigned(payload.size()), split ? tail.p : nullptr,
			unsigned(first), &o.submitted);
		// Completion happens in pending work, so the result and the buffers are read after this
		// call.
		kh_run_pending();
		o.completed = kc_result(r);
		// Encryption reads 32 bytes past the payload, more than the longest ICV of 16, so callers
		// cut the output to the length they expect. For decryption the payload already includes
		// the ICV. Encrypting 48 bytes with a split of 16 gives 16 from buf and 64 from tail, 80
		// in total.
		size_t outLen = payload.size() + (op == KC_DECRYPT ? 0 : 32);
		o.out = buf.get(assoc.size() + iv.size(), split ? first : outLen);
		o.lead = buf.get(0, assoc.size() + iv.size());
		if (split) {
			Bytes rest = tail.get(0, outLen - first);
			o.out.insert(o.out.end(), rest.begin(), rest.end());
		}
		kc_free(r);
		return o;
	}

	Outcome cipher(void* tfm, bool decrypt, const Bytes& iv, const Bytes& data)
	{
		// The IV has its own buffer here, unlike in aead(). It is 16 bytes long, which also holds
		// the 8-byte IV of 3DES. The result replaces the data in place and has the same length;
		// lead stays empty.
		UserBuffer buf(data.size() + 16), ivBuf(16);
		buf.put(0, data);
		ivBuf.put(0, iv);
		Outcome o{};
		kc_req* r = kc_cipher(tfm, decrypt, buf.p, unsigned(data.size()), ivBuf.p, &o.submitted);
		kh_run_pending();
		o.completed = kc_result(r);
		o.out = buf.get(0, data.size());
		kc_free(r);
		return o;
	}

	std::string proc()
	{
		char text[1024] = {};
		// One byte is held back for a terminator, and a negative count, as for a missing entry,
		// turns into empty text.
		int n = kh_proc_read("cryptohw", text, sizeof text - 1, 0);
		return n < 0 ? "" : std::string(text, size_t(n));
	}

	std::unique_ptr<kstub::CryptoEngineModel> engine;
};

// The reference points into the static table and so stays valid for the whole run. An unknown name
// throws, which fails the test instead of letting it go on with the wrong algorithm.
const AlgorithmCase& algorithm(const std::string& name)
{
	for (auto& a : allAlgorithms())
		if (a.name == name)
			return a;
	throw std::runtime_error(name);
}

TEST_F(CryptoTest, AesCbcKnownAnswers)
{
	load();
	// The first text is a single block, which depends on key and IV alone; the second has two
	// blocks, so its last 16 bytes also check the chaining.
	struct Vector {
		const char *key, *iv, *plain, *cipher;
	} vectors[] = {
		{"06a9214036b8a15b512e03d534120006", "3dafba429d9eb430b422da802c9fac41", "53696e676c6520626c6f636b206d7367",
			"e353779c1079aeb82708942dbe77181a"},
		{"c286696d887c9aa0611bbb3e2025a45a", "562e17996d093d28ddb3ba695a2e6f58",
			"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
			"d296cd94c2cccf8a3a863028b5e1dc0a7586602d253cfff91b8266bea6d61ab1"},
	};
	for (auto& v : vectors) {
		void* tfm = open(algorithm("cbc(aes)"), fromHex(v.key));
		Outcome enc = cipher(tfm, false, fromHex(v.iv), fromHex(v.plain));
		EXPECT_EQ(enc.submitted, -150);
		EXPECT_EQ(enc.completed, 0);
		EXPECT_EQ(enc.out, fromHex(v.cipher));
		EXPECT_EQ(cipher(tfm, true, fromHex(v.iv), fromHex(v.cipher)).out, fromHex(v.plain));
		kc_close(tfm, 0);
	}
}

// With no payload the hashed text is the associated data and the IV: the
// vectors' text is split so that its last 8 bytes are the 3DES IV.
TEST_F(CryptoTest, HmacKnownAnswersTruncated)
{
	load();
	const std::string hiThere = "Hi There", jefe = "what do ya want for nothing?";
	struct Vector {
		const char* alg;
		Bytes key;
		std::string text;
		const char* mac;  // truncated as the engine writes it
	} vectors[] = {
		{"authenc(hmac(md5),cbc(des3_ede))", Bytes(16, 0x0b), hiThere, "9294727a3638bb1c13f48ef8"},
		{"authenc(hmac(md5),cbc(des3_ede))", {'J', 'e', 'f', 'e'}, jefe, "750c783e6ab0b503eaa86e31"},
		{"authenc(hmac(sha1),cbc(des3_ede))", Bytes(20, 0x0b), hiThere, "b617318655057264e28bc0b6"},
		{"authenc(hmac(sha1),cbc(des3_ede))", {'J', 'e', 'f', 'e'}, jefe, "effcdf6ae5eb2fa2d27416d5"},
		{"authenc(hmac(sha256),cbc(des3_ede))", Bytes(20, 0x0b), hiThere, "b0344c61d8db38535ca8afceaf0bf12b"},
		{"authenc(hmac(sha256),cbc(des3_ede))", {'J', 'e', 'f', 'e'}, jefe, "5bdcc146bf60754e6a042426089575c7"},
	};
	for (auto& v : vectors) {
		void* tfm = open(algorithm(v.alg), randomBytes(24, 1), v.key);
		// "Hi There" has 8 bytes, so all of it becomes the IV and the associated data is empty.
		// The other text has 28 bytes and splits into 20 and 8. The cipher key has no influence on
		// the MAC, since there is nothing to encrypt.
		Bytes assoc(v.text.begin(), v.text.end() - 8), iv(v.text.end() - 8, v.text.end());
		Outcome o = aead(tfm, KC_ENCRYPT, assoc, iv, {});
		EXPECT_EQ(o.completed, 0) << v.alg;
		Bytes mac = fromHex(v.mac);
		EXPECT_EQ(Bytes(o.out.begin(), o.out.begin() + long(mac.size())), mac) << v.alg << " " << v.text;
		kc_close(tfm, 1);
	}
}

TEST_F(CryptoTest, EveryAlgorithmEqualsOpenSslAndRoundTrips)
{
	load();
	uint32_t seed = 10;
	for (const AlgorithmCase& alg : allAlgorithms()) {
		// Each AEAD runs once with its payload in one piece and once with the first of its six
		// blocks apart from the other five. Plain ciphers have no split form and skip the second
		// round.
		for (size_t split : {size_t(0), alg.block}) {
			if (split && !alg.aead)
				continue;
			Bytes key = randomBytes(alg.keyLength, seed++), authKey = randomBytes(20, seed++);
			Bytes iv = randomBytes(alg.block, seed++), assoc = randomBytes(8, seed++);
			Bytes plain = randomBytes(alg.block * 6, seed++);
			void* tfm = open(alg, key, authKey);
			Bytes expected = cbcEncrypt(alg.cipher, key, iv, plain);
			if (!alg.aead) {
				EXPECT_EQ(cipher(tfm, false, iv, plain).out, expected) << alg.name;
				EXPECT_EQ(cipher(tfm, true, iv, expected).out, plain) << alg.name;
				kc_close(tfm, 0);
				continue;
			}
			// The ICV covers associated data, IV and ciphertext in that order, not the plaintext,
			// so the reference has to encrypt before it hashes.
			Bytes hashed = assoc;
			hashed.insert(hashed.end(), iv.begin(), iv.end());
			hashed.insert(hashed.end(), expected.begin(), expected.end());
			Bytes icv = hmac(alg.digest, authKey, hashed);
			icv.resize(alg.icv);
			expected.insert(expected.end(), icv.begin(), icv.end());
			Outcome enc = aead(tfm, KC_ENCRYPT, assoc, iv, plain, split);
			ASSERT_EQ(enc.completed, 0) << alg.name;
			EXPECT_EQ(Bytes(enc.out.begin(), enc.out.begin() + long(expected.size())), expected)
				<< alg.name << " split " << split;
			Outcome dec = aead(tfm, KC_DECRYPT, assoc, iv, expected, split);
			EXPECT_EQ(dec.completed, 0) << alg.name;
			EXPECT_EQ(Bytes(dec.out.begin(), dec.out.begin() + long(plain.size())), plain) << alg.name;
			kc_close(tfm, 1);
		}
	}
	// Six AEAD algorithms each make two split requests, one to encrypt and one to decrypt, which
	// gives 12. Requests in one piece do not count.
	EXPECT_NE(proc().find("scatters: 12\n"), std::string::npos) << proc();
}

// The engine writes its 16-byte SHA-256 ICV whatever authsize the caller
// chose; the bounce buffer must have room for all of it.
TEST_F(CryptoTest, ShortAuthsizeThroughTheBounceBuffer)
{
	load();
	const AlgorithmCase& alg = algorithm("authenc(hmac(sha256),cbc(aes))");
	Bytes key = randomBytes(32, 1), authKey = randomBytes(20, 2), iv = randomBytes(16, 3), plain = randomBytes(64, 4);
	void* tfm = open(alg, key, authKey);
	// The caller asks for 8 ICV bytes, yet the check below expects 16 after the 64 bytes of
	// ciphertext. The split of 16 puts the payload in two entries, which is what brings the bounce
	// buffer into play.
	ASSERT_EQ(kc_setauthsize(tfm, 8), 0);
	Outcome enc = aead(tfm, KC_ENCRYPT, {}, iv, plain, 16);
	EXPECT_EQ(enc.completed, 0);
	Bytes hashed = iv, sealed = cbcEncrypt(alg.cipher, key, iv, plain);
	hashed.insert(hashed.end(), sealed.begin(), sealed.end());
	Bytes icv = hmac(alg.digest, authKey, hashed);
	EXPECT_EQ(Bytes(enc.out.begin() + 64, enc.out.begin() + 80), Bytes(icv.begin(), icv.begin() + 16));
	kc_close(tfm, 1);
}

TEST_F(CryptoTest, FlippedIcvByteIsBadMessageButPayloadIsDecrypted)
{
	load();
	const AlgorithmCase& alg = algorithm("authenc(hmac(sha1),cbc(aes))");
	Bytes key = randomBytes(24, 1), iv = randomBytes(16, 2), plain = randomBytes(32, 3);
	void* tfm = open(alg, key);
	Outcome enc = aead(tfm, KC_ENCRYPT, {}, iv, plain);
	Bytes sealed(enc.out.begin(), enc.out.begin() + 32 + 12);
	// Only the last ICV byte changes. The 32 bytes of ciphertext before it are intact, so the
	// payload still decrypts to the original text although the request ends with an error.
	sealed.back() ^= 0x01;
	Outcome dec = aead(tfm, KC_DECRYPT, {}, iv, sealed);
	EXPECT_EQ(dec.completed, -77);
	EXPECT_EQ(Bytes(dec.out.begin(), dec.out.begin() + 32), plain);
	kc_close(tfm, 1);
}

TEST_F(CryptoTest, ProcTextAfterThreeRequests)
{
	load();
	void* tfm = open(algorithm("cbc(aes)"), randomBytes(16, 1));
	for (int i = 0; i < 3; i++)
		cipher(tfm, false, randomBytes(16, 2), randomBytes(32, 3));
	// The whole text is compared, so labels, order and line ends are fixed as well as the counts.
	// The three requests above have each run to completion, which is why nothing is in use.
	EXPECT_EQ(proc(),
		"descriptors total: 128\n"
		"in use: 0\n"
		"rng used: 4080, 1\n"
		"scatters: 0\n"
		"done: 3\n"
		"requested: 3\n"
		"failed: ~0\n");
	EXPECT_EQ(kh_proc_mode("cryptohw"), 0666);
	kc_close(tfm, 0);
}

TEST_F(CryptoTest, RingIsFullAt127InFlightAndInUseSurvivesTheWrap)
{
	engine->setRingStart(120);  // the write index wraps within the first requests
	load();
	void* tfm = open(algorithm("cbc(aes)"), randomBytes(16, 1));
	UserBuffer buf(128 * 32), iv(16);
	kc_req* reqs[128];
	int ret = 0;
	// Nothing runs pending work inside this loop, so the requests pile up. From 120, 127 steps
	// lead to 247, which wraps to 119 in a ring of 128; a plain difference of the two would give
	// -1 where the text must say 127.
	for (int i = 0; i < 127; i++) {
		reqs[i] = kc_cipher(tfm, false, buf.p + i * 32, 32, iv.p, &ret);
		ASSERT_EQ(ret, -150) << i;
	}
	EXPECT_NE(proc().find("in use: 127\n"), std::string::npos) << proc();
	reqs[127] = kc_cipher(tfm, false, buf.p + 127 * 32, 32, iv.p, &ret);
	// With 127 of the 128 descriptors taken the next request gets -EBUSY. It still counts as
	// requested and as failed, so the totals end at 128 requested, 1 failed and 127 done.
	EXPECT_EQ(ret, -16);
	EXPECT_NE(proc().find("requested: 128\nfailed: ~1\n"), std::string::npos) << proc();
	kh_run_pending();
	EXPECT_NE(proc().find("done: 127\n"), std::string::npos) << proc();
	EXPECT_NE(proc().find("in use: 0\n"), std::string::npos) << proc();
	// The refused request is in the array too and has to be freed like the others.
	for (kc_req* r : reqs)
		kc_free(r);
	kc_close(tfm, 0);
}

TEST_F(CryptoTest, BadLengthsAreRefusedBeforeAnyDescriptor)
{
	load();
	void* aes = open(algorithm("cbc(aes)"), randomBytes(16, 1));
	// 20 bytes are not a whole number of 16-byte blocks.
	EXPECT_EQ(cipher(aes, false, Bytes(16), Bytes(20)).submitted, -22);
	void* authenc = open(algorithm("authenc(hmac(sha256),cbc(aes))"), randomBytes(16, 1));
	EXPECT_EQ(aead(authenc, KC_DECRYPT, {}, Bytes(16), Bytes(8)).submitted, -22);  // shorter than the ICV
	UserBuffer big(0x100000 + 64);
	int ret = 0;
	kc_req* r = kc_aead(authenc, KC_ENCRYPT, big.p, 0, 0x100000, nullptr, 0, &ret);
	EXPECT_EQ(ret, -22);
	kc_free(r);
	EXPECT_EQ(engine->processed(), 0u);
	// Unlike a request refused by a full ring, one with a bad length does not even count as
	// requested.
	EXPECT_NE(proc().find("requested: 0\n"), std::string::npos);
	kc_close(aes, 0);
	kc_close(authenc, 1);
}

TEST_F(CryptoTest, SetkeyRejections)
{
	load();
	// The rows cover two layers: cipher keys of a length the algorithm does not take, such as 20
	// bytes for AES or 16 for 3DES, and blobs whose header cannot be read or does not fit the
	// bytes after it.
	struct Case {
		const char* alg;
		Bytes key;
	} cases[] = {
		{"cbc(aes)", Bytes(20)},
		{"cbc(des3_ede)", Bytes(16)},
		{"authenc(hmac(sha1),cbc(aes))", authencKey(Bytes(20), Bytes(20))},
		{"authenc(hmac(md5),cbc(des3_ede))", authencKey(Bytes(16), Bytes(16))},
		{"authenc(hmac(sha1),cbc(aes))", authencKey({}, Bytes(16))},       // no authentication key
		{"authenc(hmac(sha1),cbc(aes))", Bytes{8, 0, 2, 0, 0, 0, 0, 16}},  // wrong attribute type
		{"authenc(hmac(sha1),cbc(aes))", Bytes{8, 0, 1, 0, 0, 0, 0, 40}},  // longer than what follows
		{"authenc(hmac(sha1),cbc(aes))", Bytes{1, 2}},
		// a header of 25 bytes rounds up to 28, past the 26-byte blob
		{"authenc(hmac(sha1),cbc(aes))",
			Bytes{25, 0, 1, 0, 0, 0, 0, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
	};
	for (auto& c : cases) {
		// Searching backwards from position 0 can match at the very start alone, so this is a
		// prefix test.
		bool isAead = std::string(c.alg).rfind("authenc", 0) == 0;
		void* tfm = kc_open(c.alg, isAead);
		unsigned flags = 0;
		EXPECT_EQ(kc_setkey(tfm, isAead, c.key.data(), unsigned(c.key.size()), &flags), -22)
			<< c.alg << " " << c.key.size();
		// The refusal has to show in the flags as well as in the return value, for a malformed
		// blob just as for a wrong key length.
		EXPECT_EQ(flags & 0x200000u, 0x200000u) << c.alg;
		kc_close(tfm, isAead);
	}
}

// The engine reads from the associated data on and writes the result over
// the payload alone: what lies before it stays as the caller put it.
TEST_F(CryptoTest, AeadResultGoesOverThePayloadAndLeavesAssociatedDataAndIv)
{
	load();
	const AlgorithmCase& alg = algorithm("authenc(hmac(sha1),cbc(aes))");
	Bytes key = randomBytes(alg.keyLength, 1), authKey = randomBytes(20, 2), assoc = randomBytes(8, 3);
	// lead is the 24 bytes in front of the payload, 8 of associated data and 16 of IV. It serves
	// both as the expected untouched bytes and as the start of the hashed text.
	Bytes iv = randomBytes(16, 4), plain = randomBytes(48, 5), lead = assoc;
	lead.insert(lead.end(), iv.begin(), iv.end());
	void* tfm = open(alg, key, authKey);
	for (size_t split : {size_t(0), size_t(16)}) {
		Outcome enc = aead(tfm, KC_ENCRYPT, assoc, iv, plain, split);
		EXPECT_EQ(enc.completed, 0) << split;
		EXPECT_EQ(enc.lead, lead) << split;
		Bytes sealed = cbcEncrypt(alg.cipher, key, iv, plain), hashed = lead;
		hashed.insert(hashed.end(), sealed.begin(), sealed.end());
		Bytes icv = hmac(alg.digest, authKey, hashed);
		// SHA-1 gives 20 bytes, of which the engine writes the first 12, so sealed grows from 48
		// to 60 bytes. Decrypting it with a split of 16 leaves 44 bytes, ICV included, in the
		// second entry.
		sealed.insert(sealed.end(), icv.begin(), icv.begin() + 12);
		EXPECT_EQ(Bytes(enc.out.begin(), enc.out.begin() + long(sealed.size())), sealed) << split;

		Outcome dec = aead(tfm, KC_DECRYPT, assoc, iv, sealed, split);
		EXPECT_EQ(dec.completed, 0) << split;
		EXPECT_EQ(dec.lead, lead) << split;
		EXPECT_EQ(Bytes(dec.out.begin(), dec.out.begin() + long(plain.size())), plain) << split;
	}
	kc_close(tfm, 1);
}

Bytes randomTaken()
{
	// The first call has no buffer and supplies the length; the second fills the bytes in.
	Bytes all(kh_random_taken(nullptr, 0));
	kh_random_taken(all.data(), all.size());
	return all;
}

// Two requests with the same key and text: each IV is the kernel's random
// bytes drawn for it, so the two differ, and each one still decrypts.
TEST_F(CryptoTest, GivencryptDrawsAFreshRandomIvForEveryRequest)
{
	load();
	const AlgorithmCase& alg = algorithm("authenc(hmac(sha256),cbc(aes))");
	Bytes key = randomBytes(16, 1), authKey = randomBytes(20, 2), plain = randomBytes(32, 3);
	void* tfm = open(alg, key, authKey);
	struct Sealed {
		Bytes iv, inBuffer, text;
	} sealed[2];
	for (Sealed& one : sealed) {
		// 8 bytes of associated data, a 16-byte gap for the IV, 32 bytes of payload and 32 spare
		// bytes for the ICV. The gap is left unset by the test, because the driver has to fill it.
		UserBuffer buf(8 + 16 + 32 + 32);
		buf.put(0, Bytes(8, 0xaa));
		buf.put(8 + 16, plain);
		int ret = 0;
		kc_req* r = kc_aead(tfm, KC_GIVENCRYPT, buf.p, 8, 32, nullptr, 0, &ret);
		EXPECT_EQ(ret, -150);
		kh_run_pending();
		EXPECT_EQ(kc_result(r), 0);
		// The IV is copied out because kc_free below ends the request it belongs to.
		one.iv.assign(kc_giv(r), kc_giv(r) + 16);
		Bytes drawn = randomTaken();
		// The record of random bytes also holds earlier draws, so the IV must be its last 16
		// bytes. This works because the check comes before the next request draws again.
		EXPECT_EQ(one.iv, Bytes(drawn.end() - 16, drawn.end()));
		one.inBuffer = buf.get(8, 16);
		one.text = buf.get(8 + 16, 32 + 16);
		kc_free(r);
	}
	EXPECT_NE(sealed[0].iv, sealed[1].iv);
	EXPECT_NE(sealed[0].text, sealed[1].text);
	for (const Sealed& one : sealed) {
		EXPECT_EQ(one.inBuffer, one.iv);  // in front of the payload, where the peer reads it
		Outcome dec = aead(tfm, KC_DECRYPT, Bytes(8, 0xaa), one.iv, one.text);
		EXPECT_EQ(dec.completed, 0);
		EXPECT_EQ(Bytes(dec.out.begin(), dec.out.begin() + 32), plain);
	}
	// Two IVs of 16 bytes bring the 4080 seen without generated IVs to 4112.
	EXPECT_NE(proc().find("rng used: 4112, 1\n"), std::string::npos) << proc();
	kc_close(tfm, 1);
}

// A result the engine counted ready without marking it done still ends
// its request, with an error, and frees its pool entry; the ring stays in
// step for the next request.
TEST_F(CryptoTest, ResultCountedReadyButNotDoneCompletesWithAnError)
{
	load();
	for (bool isAead : {false, true}) {
		const AlgorithmCase& alg = algorithm(isAead ? "authenc(hmac(md5),cbc(aes))" : "cbc(aes)");
		Bytes key = randomBytes(16, 1), iv = randomBytes(16, 2), plain = randomBytes(32, 3);
		void* tfm = open(alg, key);
		// Clears the start lines and what the previous round logged, so the searches below can
		// match this round's messages only.
		kh_log_clear();
		// Has to be set before the request is submitted. It affects one result, so the second
		// request on the same handle must succeed and give the right ciphertext.
		engine->countReadyUndone(1);
		Outcome lost = isAead ? aead(tfm, KC_ENCRYPT, {}, iv, plain) : cipher(tfm, false, iv, plain);
		EXPECT_EQ(lost.submitted, -150) << alg.name;
		EXPECT_EQ(lost.completed, -77) << alg.name;
		EXPECT_NE(log().find("crypto: dsc not ready yet cnt:1 "), std::string::npos) << log();
		EXPECT_NE(log().find("eip98 error"), std::string::npos) << log();

		Outcome next = isAead ? aead(tfm, KC_ENCRYPT, {}, iv, plain) : cipher(tfm, false, iv, plain);
		EXPECT_EQ(next.completed, 0) << alg.name;
		EXPECT_EQ(Bytes(next.out.begin(), next.out.begin() + 32), cbcEncrypt(alg.cipher, key, iv, plain)) << alg.name;
		EXPECT_NE(proc().find("in use: 0\n"), std::string::npos) << proc();
		kc_close(tfm, isAead);
	}
	// Two rounds of two requests make 4. The lost result counts as done and not as failed, even
	// though its request ended with -77.
	EXPECT_NE(proc().find("done: 4\nrequested: 4\nfailed: ~0\n"), std::string::npos) << proc();
	// Unloading here lets the test check for leftovers itself; TearDown then finds the module gone
	// and skips its own unload.
	kh_module_unload("soccrypto");
	EXPECT_EQ(faults(), "");  // no pool entry left behind
	EXPECT_EQ(kh_live_bytes(), 0u);
}

TEST_F(CryptoTest, StartFailuresUnwindAndLeaveNothing)
{
	// Each row makes the nth call of one kernel service fail. Failing the fifth registration, for
	// example, means four algorithms are already registered and have to be taken back along with
	// the interrupt, the proc entry and the memory.
	struct Case {
		const char* service;
		int nth;
		int result;
		const char* logLine;
	} cases[] = {
		{"request_irq", 1, 1, "request_irq failed\n"},
		{"alloc", 1, -12, ""},
		{"alloc", 2, -12, ""},
		{"create_proc_entry", 1, -1, "<3>crypto: unable to create cryptohw\n"},
		{"alloc", 4, -1, "<3>crypto: dma_pool_create failed\n"},
		{"crypto_register_alg", 5, -3, "<3>crypto: failed register 'authenc(hmac(sha1),cbc(aes))'\n"},
	};
	for (auto& c : cases) {
		// Every row starts from a reset kernel and a new engine model, so neither call counts nor
		// log lines carry over from the row before.
		kh_reset();
		engine = std::make_unique<kstub::CryptoEngineModel>();
		kh_fail_nth(c.service, c.nth);
		EXPECT_EQ(kh_module_load("soccrypto"), c.result) << c.service << c.nth;
		EXPECT_NE(log().find(c.logLine), std::string::npos) << log();
		EXPECT_EQ(kh_live_bytes(), 0u) << c.service << c.nth;
		EXPECT_FALSE(kh_irq_is_requested(19));
		EXPECT_EQ(kh_proc_mode("cryptohw"), -1);
		EXPECT_EQ(kc_open("cbc(aes)", 0), nullptr);
		EXPECT_EQ(faults(), "");
	}
}

TEST_F(CryptoTest, WrongEngineVersionStopsTheKernel)
{
	// The message shows 5c, the low byte of 0x15c. A wrong engine ends in a panic and not in an
	// error code from the load.
	engine->setVersion(0x15c);
	EXPECT_EQ(kh_module_load("soccrypto"), KH_PANICKED);
	EXPECT_NE(log().find("Kernel panic - not syncing: EipNumber: 5c\n"), std::string::npos) << log();
}

TEST_F(CryptoTest, StartAndExitProgramTheEngineAndFreeEverything)
{
	load();
	EXPECT_EQ(log(), "crypto: ring 128 1024 8 \ncrypto: ring status: 0 \n");
	EXPECT_TRUE(engine->running());
	EXPECT_EQ(engine->registerValue(0x088), 0x7fu);
	EXPECT_EQ(engine->registerValue(0x08c), 0x3c000000u);
	EXPECT_EQ(engine->registerValue(0x10c), 0x800080u);
	EXPECT_EQ(engine->registerValue(0x1e8), 0xfu);
	EXPECT_EQ(engine->registerValue(0x304), 2u);
	// Masked, so that the other bits of this processor register may have any value.
	EXPECT_EQ(kh_c0_config7() & 0x100u, 0x100u);
	// One finished request, so that the exit below also has to clean up after real work.
	void* tfm = open(algorithm("authenc(hmac(md5),cbc(aes))"), randomBytes(16, 1));
	EXPECT_EQ(aead(tfm, KC_ENCRYPT, Bytes(8), Bytes(16), Bytes(16)).completed, 0);
	kc_close(tfm, 1);
	// With the start lines gone, the comparison after the unload shows that the exit logs exactly
	// one line.
	kh_log_clear();
	kh_module_unload("soccrypto");
	EXPECT_EQ(log(), "crypto: deactivated engine v2\n");
	EXPECT_FALSE(engine->running());
	EXPECT_EQ(engine->registerValue(0x214), 0xffffffffu);  // every interrupt masked
	EXPECT_FALSE(kh_irq_is_requested(19));
	EXPECT_EQ(kh_proc_mode("cryptohw"), -1);
	EXPECT_EQ(kc_open("authenc(hmac(md5),cbc(aes))", 1), nullptr);
	EXPECT_EQ(kh_live_bytes(), 0u);
}

}  // namespace
