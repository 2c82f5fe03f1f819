/* Crypto engine driver: the eight algorithms, their keys, and turning
 * requests into descriptors. */
#include <crypto/aead.h>
#include <crypto/hash.h>
#include <linux/dma-mapping.h>
#include <linux/err.h>
#include <linux/module.h>
#include <linux/random.h>
#include <linux/rtnetlink.h>
#include <linux/scatterlist.h>
#include <linux/slab.h>
#include <asm/byteorder.h>
#include <asm/io.h>
#include "soccrypto.h"

unsigned int soc_rng_used;

/* One registered algorithm: its table row and the kernel's record made from it. */
struct soc_alg {
	const char *name;
	unsigned int block;            /* block and IV size */
	unsigned int icv_max;          /* AEAD: largest ICV */
	unsigned int key_min, key_max; /* block ciphers: key sizes */
	u8 cipher;
	u8 hash; /* HASH_NONE for block ciphers */
	/* Embedded rather than pointed to, so that soc_alg_of can step back from the kernel's record
	   to the table row. */
	struct crypto_alg alg;
	int registered;
};

static struct soc_alg *soc_alg_of(struct crypto_tfm *tfm)
{
	return container_of(tfm->__crt_alg, struct soc_alg, alg);
}

static int key_length_code(unsigned int len)
{
	/* The code counts 64-bit words of key: 16 bytes give 2. Zero doubles as "not an AES key size",
	   which cipher_key_ok relies on. */
	return len == 16 ? 2 : len == 24 ? 3 : len == 32 ? 4 : 0;
}

/* 24 bytes for 3DES, 16, 24 or 32 for AES: anything else would have the
 * engine run with a key it was not given. */
static int cipher_key_ok(const struct soc_alg *a, unsigned int len)
{
	return a->cipher == CIPHER_3DES ? len == 24 : key_length_code(len) != 0;
}

/* Builds the association in the transform's context, where it serves as a template: take_entry
   copies it for each request, and the direction is set on that copy. */
static int ablk_setkey(struct crypto_ablkcipher *tfm, const u8 *key, unsigned int len)
{
	struct soc_alg *a = soc_alg_of(crypto_ablkcipher_tfm(tfm));
	struct soc_sa *sa = crypto_ablkcipher_ctx(tfm);

	if (!cipher_key_ok(a, len)) {
		crypto_ablkcipher_set_flags(tfm, CRYPTO_TFM_RES_BAD_KEY_LEN);
		return -EINVAL;
	}
	sa->cmd1 &= ~(CMD1_ENCRYPT_BITS | CMD1_HASHED_WORDS(0xff));
	/* The mask clears the operation, cipher and IV source fields before they are set again. It
	   leaves CMD0_DECRYPT alone, which ablk_crypt sets or clears for each request. */
	sa->cmd0 = (sa->cmd0 & ~(0x3u << 24 | 0x37 | 0xf00)) | CMD0_IV_FROM_STATE | CMD0_FIXED | CMD0_CIPHER(a->cipher);
	sa->cmd1 = (sa->cmd1 & ~(0x3u << 8)) | CMD1_CBC;
	if (a->cipher == CIPHER_AES)
		sa->cmd1 = (sa->cmd1 & ~CMD1_KEYLEN_CODE(0x1f)) | CMD1_KEYLEN_CODE(key_length_code(len));
	memcpy(sa->key, key, len);
	return 0;
}

/* RFC 2104: the chaining values after one block of key ^ pad, exported. */
static int hmac_precompute(struct crypto_shash *hash, const u8 *key, unsigned int keylen, struct soc_sa *sa,
	const char *name)
{
	unsigned int bs = crypto_shash_blocksize(hash), ds = crypto_shash_digestsize(hash);
	/* The exported MD5 state starts with the chaining values, while the SHA states start with a
	   64-bit byte count that has to be stepped over. */
	unsigned int skip = strstr(name, "md5") ? 0 : 8;
	struct shash_desc *desc;
	u8 *block, *state;
	int err = -ENOMEM, i, pass;

	desc = kmalloc(sizeof(*desc) + crypto_shash_descsize(hash), GFP_KERNEL);
	block = kzalloc(bs, GFP_KERNEL);
	state = kmalloc(crypto_shash_statesize(hash), GFP_KERNEL);
	if (!desc || !block || !state)
		goto out;
	desc->tfm = hash;
	desc->flags = 0;
	/* A key longer than a block is replaced by its digest. A shorter key or digest is padded by
	   the zeros that kzalloc left in the block. */
	if (keylen > bs) {
		err = crypto_shash_digest(desc, key, keylen, block);
		if (err)
			goto out;
	} else {
		memcpy(block, key, keylen);
	}
	for (pass = 0; pass < 2; pass++) {
		/* The second pass works on a block already XORed with 0x36, so 0x5c ^ 0x36 = 0x6a cancels
		   the inner pad and leaves key ^ 0x5c. */
		u8 pad = pass ? 0x5c ^ 0x36 : 0x36;
		for (i = 0; i < bs; i++)
			block[i] ^= pad;
		/* Exactly one whole block is hashed, so the export holds finished chaining values with no
		   bytes waiting in the hash's buffer. */
		err = crypto_shash_init(desc);
		if (!err)
			err = crypto_shash_update(desc, block, bs);
		if (!err)
			err = crypto_shash_export(desc, state);
		if (err)
			goto out;
		memcpy(pass ? sa->outer : sa->inner, state + skip, ds);
	}
out:
	kfree(state);
	kfree(block);
	kfree(desc);
	return err;
}

/* Splits a blob made of an attribute header, a big-endian cipher key length, the authentication
   key and the cipher key. For AES-128 with a 20-byte HMAC key, len is 44: 8 bytes of header and
   length, then 20, then 16. */
static int aead_setkey(struct crypto_aead *tfm, const u8 *key, unsigned int len)
{
	struct soc_alg *a = soc_alg_of(crypto_aead_tfm(tfm));
	struct soc_sa *sa = crypto_aead_ctx(tfm);
	struct rtattr rta;
	unsigned int enckeylen, authkeylen;
	struct crypto_shash *hash;
	const char *name = a->name, *hash_name;
	u32 be;
	int err;

	/* The blob comes from outside and need not be aligned: its header is
	 * copied out, and the header's length rounded up must still lie
	 * within the blob. */
	if (len < sizeof(rta))
		goto badkey;
	memcpy(&rta, key, sizeof(rta));
	/* The minimum of 8 covers the 4-byte header and the 4-byte length, so the read of that length
	   below stays within the blob. */
	if (rta.rta_len < 8 || RTA_ALIGN(rta.rta_len) > len || rta.rta_type != 1)
		goto badkey;
	memcpy(&be, key + sizeof(rta), 4);
	enckeylen = be32_to_cpu(be);
	key += RTA_ALIGN(rta.rta_len);
	len -= RTA_ALIGN(rta.rta_len);
	/* Testing enckeylen against len first keeps the subtraction below from wrapping. */
	if (enckeylen > len || !cipher_key_ok(a, enckeylen))
		goto badkey;
	authkeylen = len - enckeylen;
	if (!authkeylen) {
		printk(KERN_WARNING "crypto: non-hmac digest requested!\n");
		goto badkey;
	}
	/* Cleared only after the blob has passed its checks, so a malformed one leaves the earlier
	   association in place. */
	memset(sa, 0, sizeof(*sa));
	/* The ICV field counts 4-byte words: 4 for SHA-256 is 16 bytes, 3 for the others is 12.
	   aead_crypt multiplies it back. */
	sa->cmd0 = CMD0_FIXED | 1 | CMD0_CIPHER(a->cipher) | CMD0_HASH(a->hash) |
		CMD0_ICV_WORDS(a->hash == HASH_SHA256 ? 4 : 3) | CMD0_HMAC;
	sa->cmd1 = CMD1_CBC | CMD1_HMAC;
	if (a->cipher == CIPHER_AES)
		sa->cmd1 |= CMD1_KEYLEN_CODE(key_length_code(enckeylen));
	printk("aead setkey %s enc:%x auth:%x \n", name, enckeylen, authkeylen);
	memcpy(sa->key, key + authkeylen, enckeylen);

	hash_name = strstr(name, "sha256") ? "sha256" : strstr(name, "sha1") ? "sha1" : strstr(name, "md5") ? "md5" : NULL;
	if (!hash_name) {
		printk(KERN_ERR "crypto: setkey unsupported hash algo\n");
		return -EINVAL;
	}
	hash = crypto_alloc_shash(hash_name, 0, 0);
	if (IS_ERR(hash)) {
		printk(KERN_INFO "crypto: crypto alloc fail %p\n", hash);
		return -EINVAL;
	}
	err = hmac_precompute(hash, key, authkeylen, sa, hash_name);
	/* The hash is needed only for the precomputation; afterwards the association holds the inner
	   and outer values themselves. */
	crypto_free_shash(hash);
	if (err) {
		printk(KERN_INFO "crypto: setkey fail %x\n", err);
		crypto_aead_set_flags(tfm, CRYPTO_TFM_RES_BAD_KEY_LEN);
		return -EINVAL;
	}
	return 0;
badkey:
	crypto_aead_set_flags(tfm, CRYPTO_TFM_RES_BAD_KEY_LEN);
	return -EINVAL;
}

/* Gives a request its own association and state. Callers may sit where sleeping is forbidden,
   hence GFP_ATOMIC, and must free the entry themselves if submission fails. */
static struct soc_pool_entry *take_entry(struct soc_reqctx *rctx, const void *ctx, struct crypto_async_request *req)
{
	rctx->entry = dma_pool_alloc(soc_req_pool, GFP_ATOMIC, &rctx->entry_dma);
	if (!rctx->entry)
		return NULL;
	/* A private copy lets requests on one transform run with different directions and lengths
	   without disturbing the shared template. */
	memcpy(&rctx->entry->sa, ctx, sizeof(struct soc_sa));
	rctx->state = &rctx->entry->state;
	rctx->req = req;
	rctx->bounce = NULL;
	return rctx->entry;
}

static void fill_addresses(u32 *dsc, struct soc_reqctx *rctx, dma_addr_t src, dma_addr_t dst)
{
	/* Clears all eight words, so callers must set words 0 and 7 after this call, not before. */
	memset(dsc, 0, 8 * sizeof(u32));
	dsc[1] = src;
	dsc[2] = dst;
	dsc[3] = rctx->entry_dma;
	dsc[4] = rctx->entry_dma + offsetof(struct soc_pool_entry, state);
	dsc[6] = (u32)(uintptr_t)rctx->req;
}

static int ablk_crypt(struct ablkcipher_request *req, int decrypt)
{
	struct crypto_ablkcipher *tfm = crypto_ablkcipher_reqtfm(req);
	struct soc_reqctx *rctx = ablkcipher_request_ctx(req);
	u32 dsc[8];
	int err;

	/* The descriptor has one source and one destination address, so each list must consist of a
	   single piece. */
	if (!sg_is_last(req->src) || !sg_is_last(req->dst)) {
		printk(KERN_ERR "scatter list unsupported \n");
		return -EFAULT;
	}
	if (req->nbytes % crypto_ablkcipher_blocksize(tfm) || req->nbytes > LENGTH_FIELD)
		return -EINVAL;
	if (!take_entry(rctx, crypto_ablkcipher_ctx(tfm), &req->base))
		return -ENOMEM;
	if (decrypt)
		rctx->entry->sa.cmd0 |= CMD0_DECRYPT;
	else
		rctx->entry->sa.cmd0 &= ~CMD0_DECRYPT;
	memcpy(rctx->state->iv, req->info, crypto_ablkcipher_ivsize(tfm));
	/* The engine reads memory, not the CPU's cache, so pending source bytes must be written out
	   before submission. */
	dma_cache_wback(sg_virt(req->src), req->nbytes);
	fill_addresses(dsc, rctx, sg_phys(req->src), sg_phys(req->dst));
	/* The length fills at most bits 0 to 19, so the flag at bit 22 shares the word without
	   touching it. */
	dsc[7] = req->nbytes | DSC_HANDED_OVER;
	dsc[0] = DSC_CTRL_START;
	err = soc_submit(rctx, dsc, DSC_TYPE_ABLK);
	/* On -EINPROGRESS the queued request still needs the entry; any other result means it was not
	   taken and is released here. */
	if (err != -EINPROGRESS)
		dma_pool_free(soc_req_pool, rctx->entry, rctx->entry_dma);
	return err;
}

static int ablk_encrypt(struct ablkcipher_request *req)
{
	return ablk_crypt(req, 0);
}

static int ablk_decrypt(struct ablkcipher_request *req)
{
	return ablk_crypt(req, 1);
}

/* Every generated IV is fresh random bytes: with CBC, an IV that an
 * attacker can foretell lets chosen plaintext probe earlier traffic. */
static void next_iv(u8 *iv, unsigned int ivsize)
{
	get_random_bytes(iv, ivsize);
	soc_rng_used += ivsize;
}

/* Associated data, IV and payload must lie in one run, because the engine gets a single start
   address. With 8 bytes of associated data and a 16-byte IV, before is 24. A non-null giv asks for
   a generated IV. */
static int aead_crypt(struct aead_request *req, int decrypt, u8 *giv)
{
	struct crypto_aead *tfm = crypto_aead_reqtfm(req);
	struct soc_reqctx *rctx = aead_request_ctx(req);
	struct soc_sa *ctx = crypto_aead_ctx(tfm);
	unsigned int ivsize = crypto_aead_ivsize(tfm), before = req->assoclen + ivsize;
	unsigned int icv = CMD0_GET_ICV_WORDS(ctx->cmd0) * 4, payload_len;
	u8 *assoc = sg_virt(req->assoc), *payload = sg_virt(req->src);
	u8 *bounce = NULL;
	u32 dsc[8], length;
	int err;

	if (payload != assoc + before)
		return -EBADMSG;
	/* Checked before anything is built: a decrypt shorter than its ICV
	 * would wrap the length, and the engine takes 20 bits of it. */
	if (decrypt && req->cryptlen < icv)
		return -EINVAL;
	/* On decrypt, cryptlen includes the ICV, which is not ciphertext and so is left out of the
	   block-size check. */
	payload_len = decrypt ? req->cryptlen - icv : req->cryptlen;
	if (before + payload_len > LENGTH_FIELD || payload_len % crypto_aead_blocksize(tfm))
		return -EINVAL;
	if (!sg_is_last(req->src)) {
		/* The engine writes its whole ICV, even past a shorter authsize. */
		bounce = kmalloc(before + req->cryptlen + max(crypto_aead_authsize(tfm), icv), GFP_ATOMIC);
		if (!bounce)
			return -ENOMEM;
		/* The bounce buffer repeats the layout of the original, so payload - before is the start
		   of the hashed data in either case. */
		memcpy(bounce, assoc, before);
		sg_copy_to_buffer(req->src, sg_nents(req->src), bounce + before, req->cryptlen);
		soc_scatters++;
		payload = bounce + before;
	}
	if (!take_entry(rctx, ctx, &req->base)) {
		kfree(bounce);
		return -ENOSPC;
	}
	/* Has to follow take_entry, which resets this field to NULL. */
	rctx->bounce = bounce;
	memset(rctx->state, 0, sizeof(*rctx->state));
	rctx->entry->sa.cmd0 = (rctx->entry->sa.cmd0 & ~(0x3u << 24)) | CMD0_IV_FROM_STATE;
	if (giv) {
		next_iv(rctx->state->iv, ivsize);
		memcpy(giv, rctx->state->iv, ivsize);
		/* The IV also goes in front of the payload, where it is hashed and sent along; this must
		   precede the cache write-back below. */
		memcpy(payload - ivsize, rctx->state->iv, ivsize);
	} else {
		memcpy(rctx->state->iv, req->iv, ivsize);
	}

	length = req->cryptlen + before;
	/* Counts the bytes ahead of the payload in 4-byte words: a before of 24 gives 6. */
	rctx->entry->sa.cmd1 = (rctx->entry->sa.cmd1 & ~CMD1_HASHED_WORDS(0xff)) | CMD1_HASHED_WORDS(before / 4);
	if (decrypt) {
		rctx->entry->sa.cmd0 |= CMD0_DECRYPT;
		rctx->entry->sa.cmd1 &= ~CMD1_ENCRYPT_BITS;
		/* A decrypt with cryptlen 76, a 12-byte ICV and a before of 24 starts from 100 and hands
		   over 88. */
		length -= icv;
	} else {
		rctx->entry->sa.cmd0 &= ~CMD0_DECRYPT;
		rctx->entry->sa.cmd1 |= CMD1_ENCRYPT_BITS;
	}
	/* Writing back shows the engine the current bytes; invalidating drops cached lines that would
	   hide what it writes in place. It must follow the last CPU write to the buffer. */
	dma_cache_wback_inv(payload - before, length + (decrypt ? 0 : crypto_aead_authsize(tfm)));
	dma_sync_single_for_device(NULL, rctx->entry_dma, sizeof(struct soc_sa), DMA_TO_DEVICE);
	/* The engine hashes from the associated data on and writes the payload
	 * (and the ICV) back over the payload itself. */
	fill_addresses(dsc, rctx, virt_to_phys(payload - before), virt_to_phys(payload));
	dsc[0] = DSC_CTRL_AEAD | DSC_CTRL_START;
	dsc[7] = length | DSC_HANDED_OVER;
	err = soc_submit(rctx, dsc, DSC_TYPE_AEAD);
	if (err != -EINPROGRESS) {
		dma_pool_free(soc_req_pool, rctx->entry, rctx->entry_dma);
		kfree(bounce);
	}
	return err;
}

static int aead_encrypt(struct aead_request *req)
{
	return aead_crypt(req, 0, NULL);
}

static int aead_decrypt(struct aead_request *req)
{
	return aead_crypt(req, 1, NULL);
}

static int aead_givencrypt(struct aead_givcrypt_request *req)
{
	return aead_crypt(&req->areq, 0, req->giv);
}

static int tfm_init(struct crypto_tfm *tfm)
{
	/* The request size reserves room behind each request for the soc_reqctx that the crypt
	   functions fetch; the two transform types keep it in different unions. */
	if ((tfm->__crt_alg->cra_flags & CRYPTO_ALG_TYPE_MASK) == CRYPTO_ALG_TYPE_AEAD)
		tfm->crt_aead.reqsize = sizeof(struct soc_reqctx);
	else
		tfm->crt_ablkcipher.reqsize = sizeof(struct soc_reqctx);
	return 0;
}

static void tfm_exit(struct crypto_tfm *tfm)
{
}

/* AEAD rows leave the key sizes at zero, as aead_setkey checks the cipher key itself. Hash 0 is
   MD5, which is why HASH_NONE is 0xff. */
static struct soc_alg algs[] = {
	{"authenc(hmac(md5),cbc(des3_ede))", 8, 16, 0, 0, CIPHER_3DES, 0},
	{"authenc(hmac(sha1),cbc(des3_ede))", 8, 20, 0, 0, CIPHER_3DES, 1},
	{"authenc(hmac(sha256),cbc(des3_ede))", 8, 32, 0, 0, CIPHER_3DES, 3},
	{"authenc(hmac(md5),cbc(aes))", 16, 16, 0, 0, CIPHER_AES, 0},
	{"authenc(hmac(sha1),cbc(aes))", 16, 20, 0, 0, CIPHER_AES, 1},
	{"authenc(hmac(sha256),cbc(aes))", 16, 32, 0, 0, CIPHER_AES, 3},
	{"cbc(des3_ede)", 8, 0, 24, 24, CIPHER_3DES, HASH_NONE},
	{"cbc(aes)", 16, 0, 16, 32, CIPHER_AES, HASH_NONE},
};

/* Completes each table entry as the kernel expects it. */
static void complete_alg(struct soc_alg *a)
{
	struct crypto_alg *alg = &a->alg;

	/* The sizes the engine reads and the device's kernel reserves. */
	BUILD_BUG_ON(sizeof(struct soc_dsc) != 32);
	BUILD_BUG_ON(sizeof(struct soc_sa) != 128);
	/* The 128-byte association is followed by 16 bytes of IV, 8 of words and 32 of digest: 184. */
	BUILD_BUG_ON(sizeof(struct soc_pool_entry) != 184);
	BUILD_BUG_ON(BITS_PER_LONG == 32 && sizeof(struct soc_reqctx) != 36);
	strlcpy(alg->cra_name, a->name, sizeof(alg->cra_name));
	alg->cra_blocksize = a->block;
	/* Among implementations of one name the kernel prefers the highest priority. */
	alg->cra_priority = 300;
	alg->cra_ctxsize = sizeof(struct soc_sa);
	alg->cra_alignmask = 0;
	alg->cra_module = THIS_MODULE;
	alg->cra_init = tfm_init;
	alg->cra_exit = tfm_exit;
	if (a->hash != HASH_NONE) {
		/* CRYPTO_ALG_ASYNC tells callers that a request may return -EINPROGRESS and finish later. */
		alg->cra_flags = CRYPTO_ALG_TYPE_AEAD | CRYPTO_ALG_ASYNC;
		alg->cra_type = &crypto_aead_type;
		alg->cra_aead.setkey = aead_setkey;
		alg->cra_aead.encrypt = aead_encrypt;
		alg->cra_aead.decrypt = aead_decrypt;
		alg->cra_aead.givencrypt = aead_givencrypt;
		alg->cra_aead.ivsize = a->block;
		alg->cra_aead.maxauthsize = a->icv_max;
	} else {
		alg->cra_flags = CRYPTO_ALG_TYPE_ABLKCIPHER | CRYPTO_ALG_ASYNC;
		alg->cra_type = &crypto_ablkcipher_type;
		alg->cra_ablkcipher.setkey = ablk_setkey;
		alg->cra_ablkcipher.encrypt = ablk_encrypt;
		alg->cra_ablkcipher.decrypt = ablk_decrypt;
		alg->cra_ablkcipher.ivsize = a->block;
		alg->cra_ablkcipher.min_keysize = a->key_min;
		alg->cra_ablkcipher.max_keysize = a->key_max;
	}
}

int soc_register_algs(void)
{
	unsigned int i;

	for (i = 0; i < ARRAY_SIZE(algs); i++) {
		complete_alg(&algs[i]);
		if (crypto_register_alg(&algs[i].alg)) {
			printk(KERN_ERR "crypto: failed register '%s'\n", algs[i].alg.cra_name);
			/* Takes back the rows registered before this one; the failing row's flag is still 0,
			   so it is passed over. */
			soc_unregister_algs();
			return START_REGISTER_FAILED;
		}
		algs[i].registered = 1;
	}
	return 0;
}

/* Only what registered is unregistered. */
void soc_unregister_algs(void)
{
	unsigned int i;

	for (i = 0; i < ARRAY_SIZE(algs); i++) {
		if (algs[i].registered)
			crypto_unregister_alg(&algs[i].alg);
		/* Clearing the flag lets this run again without unregistering a row twice. */
		algs[i].registered = 0;
	}
}
