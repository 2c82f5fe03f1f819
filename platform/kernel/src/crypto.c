/* The crypto interface: registered algorithms, transforms and requests for
 * their users, and the software hashes drivers may use. */
#include <crypto/aead.h>
#include <crypto/hash.h>
#include <linux/err.h>
#include "internal.h"

/* Keeps AEAD and block cipher algorithms on one list and builds transforms from them. A lookup by
   name and type picks the algorithm, the new transform takes a reference on it, and requests later
   reach the driver through the transform's algorithm pointer. Hashes bypass the list: a hash
   transform holds a kind number and sizes taken from the host, which also does the hashing. */
const struct crypto_type crypto_aead_type = {"aead"};
const struct crypto_type crypto_ablkcipher_type = {"ablkcipher"};
const struct crypto_type crypto_shash_type = {"shash"};

static LIST_HEAD(algs);

static int is_registered_alg(struct crypto_alg *alg)
{
	struct crypto_alg *q;

	list_for_each_entry (q, &algs, cra_list)
		if (q == alg)
			return 1;
	return 0;
}

/* Accepts AEAD and block cipher algorithms whose three mandatory callbacks are set and whose
   cra_type points to the type object matching the flags; other types get -EINVAL. The block size
   must be a nonzero power of two: 16 & 15 is 0 and passes, 24 & 23 is 16 and fails. */
static int check_alg(struct crypto_alg *alg)
{
	u32 type = alg->cra_flags & CRYPTO_ALG_TYPE_MASK;

	if (!alg->cra_name[0] || !alg->cra_blocksize || (alg->cra_blocksize & (alg->cra_blocksize - 1)))
		return -EINVAL;
	if (type == CRYPTO_ALG_TYPE_AEAD)
		return alg->cra_type == &crypto_aead_type && alg->cra_aead.setkey && alg->cra_aead.encrypt &&
				alg->cra_aead.decrypt
			? 0
			: -EINVAL;
	if (type == CRYPTO_ALG_TYPE_ABLKCIPHER)
		return alg->cra_type == &crypto_ablkcipher_type && alg->cra_ablkcipher.setkey && alg->cra_ablkcipher.encrypt &&
				alg->cra_ablkcipher.decrypt
			? 0
			: -EINVAL;
	return -EINVAL;
}

int crypto_register_alg(struct crypto_alg *alg)
{
	struct crypto_alg *q;
	int err = check_alg(alg);

	if (err)
		return err;
	if (kh_host_should_fail("crypto_register_alg"))
		return -ENOMEM;
	/* The fallback has to come before the duplicate search, which compares driver names. Several
	   algorithms may share cra_name, but a driver name must be unique. */
	if (!alg->cra_driver_name[0])
		memcpy(alg->cra_driver_name, alg->cra_name, CRYPTO_MAX_ALG_NAME);
	list_for_each_entry (q, &algs, cra_list)
		if (q == alg || !strcmp(q->cra_driver_name, alg->cra_driver_name))
			return -EEXIST;
	/* The registration itself counts as one reference, so a count of 3 means two live transforms. */
	alg->cra_refcnt = 1;
	INIT_LIST_HEAD(&alg->cra_users);
	list_add_tail(&alg->cra_list, &algs);
	return 0;
}

int crypto_unregister_alg(struct crypto_alg *alg)
{
	if (!is_registered_alg(alg))
		return -ENOENT;
	if (alg->cra_refcnt != 1)
		kh_fault("crypto_unregister_alg of %s while %d transforms use it", alg->cra_name, alg->cra_refcnt - 1);
	list_del(&alg->cra_list);
	return 0;
}

/* Matches either the generic or the driver name. The comparison of priorities is strict, so on a
   tie the algorithm registered first wins: with 100, 300 and 300 in list order, the second is
   returned. */
static struct crypto_alg *find_alg(const char *name, u32 type)
{
	struct crypto_alg *q, *best = NULL;

	list_for_each_entry (q, &algs, cra_list) {
		if ((q->cra_flags & CRYPTO_ALG_TYPE_MASK) != type)
			continue;
		if (strcmp(q->cra_name, name) && strcmp(q->cra_driver_name, name))
			continue;
		if (!best || q->cra_priority > best->cra_priority)
			best = q;
	}
	return best;
}

static struct crypto_tfm *alloc_tfm(const char *name, u32 type)
{
	struct crypto_alg *alg = find_alg(name, type);
	struct crypto_tfm *tfm;
	int err;

	if (!alg)
		return ERR_PTR(-ENOENT);
	/* The driver's context shares one zeroed allocation with the transform, so a single kfree
	   releases both. */
	tfm = kzalloc(sizeof(*tfm) + alg->cra_ctxsize, GFP_KERNEL);
	if (!tfm)
		return ERR_PTR(-ENOMEM);
	/* The algorithm and the default sizes are in place before cra_init runs, so the driver can
	   read or change them there. An AEAD transform starts with the largest tag size until
	   crypto_aead_setauthsize picks another. */
	tfm->__crt_alg = alg;
	if (type == CRYPTO_ALG_TYPE_AEAD) {
		tfm->crt_aead.ivsize = alg->cra_aead.ivsize;
		tfm->crt_aead.authsize = alg->cra_aead.maxauthsize;
	} else {
		tfm->crt_ablkcipher.ivsize = alg->cra_ablkcipher.ivsize;
	}
	alg->cra_refcnt++;
	err = alg->cra_init ? alg->cra_init(tfm) : 0;
	if (err) {
		/* A failed cra_init gives the reference back and is not followed by cra_exit, so the
		   driver has to undo its own partial setup. */
		alg->cra_refcnt--;
		kfree(tfm);
		return ERR_PTR(err);
	}
	return tfm;
}

/* mem is the start of the allocation and tfm the transform inside it. cra_exit runs first because
   it may still need the context that kfree releases. A transform without an algorithm is just
   freed. */
void crypto_destroy_tfm(void *mem, struct crypto_tfm *tfm)
{
	struct crypto_alg *alg = tfm->__crt_alg;

	if (alg) {
		if (alg->cra_exit)
			alg->cra_exit(tfm);
		alg->cra_refcnt--;
	}
	kfree(mem);
}

void crypto_xor(u8 *dst, const u8 *src, unsigned int size)
{
	while (size--)
		*dst++ ^= *src++;
}

struct crypto_aead *crypto_alloc_aead(const char *alg_name, u32 type, u32 mask)
{
	(void)type;
	(void)mask;
	/* The cast relies on base lying at the start of struct crypto_aead. Error pointers pass
	   through it unchanged, so callers test the result with IS_ERR, not against NULL. */
	return (struct crypto_aead *)alloc_tfm(alg_name, CRYPTO_ALG_TYPE_AEAD);
}

int crypto_aead_setkey(struct crypto_aead *tfm, const u8 *key, unsigned int keylen)
{
	return tfm->base.__crt_alg->cra_aead.setkey(tfm, key, keylen);
}

int crypto_aead_setauthsize(struct crypto_aead *tfm, unsigned int authsize)
{
	struct aead_alg *alg = &tfm->base.__crt_alg->cra_aead;

	if (authsize > alg->maxauthsize)
		return -EINVAL;
	if (alg->setauthsize) {
		/* The driver may refuse a size within the maximum; the transform then keeps its previous
		   size. */
		int err = alg->setauthsize(tfm, authsize);
		if (err)
			return err;
	}
	tfm->base.crt_aead.authsize = authsize;
	return 0;
}

int crypto_aead_encrypt(struct aead_request *req)
{
	return req->base.tfm->__crt_alg->cra_aead.encrypt(req);
}

int crypto_aead_decrypt(struct aead_request *req)
{
	return req->base.tfm->__crt_alg->cra_aead.decrypt(req);
}

int crypto_aead_givencrypt(struct aead_givcrypt_request *req)
{
	struct aead_alg *alg = &req->areq.base.tfm->__crt_alg->cra_aead;

	/* Unlike the callbacks check_alg insists on, givencrypt is optional. */
	return alg->givencrypt ? alg->givencrypt(req) : -ENOSYS;
}

struct aead_request *aead_request_alloc(struct crypto_aead *tfm, gfp_t gfp)
{
	/* The driver's per-request area is sized from the transform at this moment, so the driver must
	   have set its request size by then, for instance in cra_init. */
	struct aead_request *req = kzalloc(sizeof(*req) + crypto_aead_reqsize(tfm), gfp);

	if (req)
		req->base.tfm = crypto_aead_tfm(tfm);
	return req;
}

struct aead_givcrypt_request *aead_givcrypt_alloc(struct crypto_aead *tfm, gfp_t gfp)
{
	struct aead_givcrypt_request *req = kzalloc(sizeof(*req) + crypto_aead_reqsize(tfm), gfp);

	if (req)
		req->areq.base.tfm = crypto_aead_tfm(tfm);
	return req;
}

struct crypto_ablkcipher *crypto_alloc_ablkcipher(const char *alg_name, u32 type, u32 mask)
{
	(void)type;
	(void)mask;
	return (struct crypto_ablkcipher *)alloc_tfm(alg_name, CRYPTO_ALG_TYPE_ABLKCIPHER);
}

/* As the kernel's wrapper: lengths outside the algorithm's range never reach the driver. */
int crypto_ablkcipher_setkey(struct crypto_ablkcipher *tfm, const u8 *key, unsigned int keylen)
{
	struct ablkcipher_alg *alg = &tfm->base.__crt_alg->cra_ablkcipher;

	/* Both bounds are inclusive. With a range of 16 to 32, a length of 20 still reaches the
	   driver, which must reject lengths that fall between its valid sizes. */
	if (keylen < alg->min_keysize || keylen > alg->max_keysize) {
		/* The flag lets the caller tell a bad key length from other causes of -EINVAL. */
		crypto_ablkcipher_set_flags(tfm, CRYPTO_TFM_RES_BAD_KEY_LEN);
		return -EINVAL;
	}
	return alg->setkey(tfm, key, keylen);
}

int crypto_ablkcipher_encrypt(struct ablkcipher_request *req)
{
	return req->base.tfm->__crt_alg->cra_ablkcipher.encrypt(req);
}

int crypto_ablkcipher_decrypt(struct ablkcipher_request *req)
{
	return req->base.tfm->__crt_alg->cra_ablkcipher.decrypt(req);
}

struct ablkcipher_request *ablkcipher_request_alloc(struct crypto_ablkcipher *tfm, gfp_t gfp)
{
	struct ablkcipher_request *req = kzalloc(sizeof(*req) + tfm->base.crt_ablkcipher.reqsize, gfp);

	if (req)
		req->base.tfm = crypto_ablkcipher_tfm(tfm);
	return req;
}

struct crypto_shash *crypto_alloc_shash(const char *alg_name, u32 type, u32 mask)
{
	int kind = kh_host_hash_kind(alg_name);
	struct crypto_shash *tfm;

	(void)type;
	(void)mask;
	if (kind < 0)
		return ERR_PTR(-ENOENT);
	tfm = kzalloc(sizeof(*tfm), GFP_KERNEL);
	if (!tfm)
		return ERR_PTR(-ENOMEM);
	tfm->kind = kind;
	/* The second argument selects the size wanted: 0 digest, 1 block, 2 state, 3 descriptor
	   context. */
	tfm->digestsize = kh_host_hash_size(kind, 0);
	tfm->blocksize = kh_host_hash_size(kind, 1);
	tfm->statesize = kh_host_hash_size(kind, 2);
	tfm->descsize = kh_host_hash_size(kind, 3);
	return tfm;
}

/* The running state lives in the descriptor's context, not in the transform, so several
   descriptors can hash through one transform at once. */
int crypto_shash_init(struct shash_desc *desc)
{
	kh_host_hash_init(desc->tfm->kind, shash_desc_ctx(desc));
	return 0;
}

int crypto_shash_update(struct shash_desc *desc, const u8 *data, unsigned int len)
{
	kh_host_hash_update(desc->tfm->kind, shash_desc_ctx(desc), data, len);
	return 0;
}

int crypto_shash_final(struct shash_desc *desc, u8 *out)
{
	kh_host_hash_final(desc->tfm->kind, shash_desc_ctx(desc), out);
	return 0;
}

/* Starts the descriptor afresh, so a hash already in progress in it is lost. */
int crypto_shash_digest(struct shash_desc *desc, const u8 *data, unsigned int len, u8 *out)
{
	crypto_shash_init(desc);
	crypto_shash_update(desc, data, len);
	return crypto_shash_final(desc, out);
}

int crypto_shash_export(struct shash_desc *desc, void *out)
{
	kh_host_hash_export(desc->tfm->kind, shash_desc_ctx(desc), out);
	return 0;
}

/* Empties the list without touching the algorithms on it; crypto_register_alg sets their links and
   counts again. */
void kh_reset_crypto(void)
{
	INIT_LIST_HEAD(&algs);
}
