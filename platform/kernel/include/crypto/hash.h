/* Synchronous hashes (md5, sha1, sha256), done in software by the stand-in.
 * The exported state has the kernel's layout: for md5 the four chaining
 * words first, for sha1 and sha256 a 64-bit count and then the words. */
#ifndef _CRYPTO_HASH_H
#define _CRYPTO_HASH_H
#include <linux/crypto.h>
struct crypto_shash {
	unsigned int descsize;
	unsigned int digestsize;
	unsigned int blocksize;
	unsigned int statesize;
	int kind;
	struct crypto_tfm base;
};
struct shash_desc {
	struct crypto_shash *tfm;
	u32 flags;
	void *__ctx[] __attribute__((aligned(8)));
};
struct crypto_shash *crypto_alloc_shash(const char *alg_name, u32 type, u32 mask);
static inline struct crypto_tfm *crypto_shash_tfm(struct crypto_shash *tfm)
{
	return &tfm->base;
}
static inline void crypto_free_shash(struct crypto_shash *tfm)
{
	crypto_destroy_tfm(tfm, crypto_shash_tfm(tfm));
}
static inline unsigned int crypto_shash_descsize(struct crypto_shash *tfm)
{
	return tfm->descsize;
}
static inline unsigned int crypto_shash_digestsize(struct crypto_shash *tfm)
{
	return tfm->digestsize;
}
static inline unsigned int crypto_shash_blocksize(struct crypto_shash *tfm)
{
	return tfm->blocksize;
}
static inline unsigned int crypto_shash_statesize(struct crypto_shash *tfm)
{
	return tfm->statesize;
}
static inline void *shash_desc_ctx(struct shash_desc *desc)
{
	return desc->__ctx;
}
int crypto_shash_init(struct shash_desc *desc);
int crypto_shash_update(struct shash_desc *desc, const u8 *data, unsigned int len);
int crypto_shash_final(struct shash_desc *desc, u8 *out);
int crypto_shash_digest(struct shash_desc *desc, const u8 *data, unsigned int len, u8 *out);
int crypto_shash_export(struct shash_desc *desc, void *out);
#endif
