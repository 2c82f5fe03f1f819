/* The kernel's crypto interface of the 3.x series as drivers and their
 * users see it: algorithm registration, transforms, and the asynchronous
 * AEAD and block-cipher requests. */
#ifndef _LINUX_CRYPTO_H
#define _LINUX_CRYPTO_H
#include <linux/kernel.h>
#include <linux/list.h>
#include <linux/slab.h>

/* The low four bits of the flags hold the type as a number, not as separate bits, so mask before
   comparing: 0x83 & 0x0f is 3, an asynchronous AEAD. */
#define CRYPTO_ALG_TYPE_MASK 0x0000000f
#define CRYPTO_ALG_TYPE_CIPHER 0x00000001
#define CRYPTO_ALG_TYPE_AEAD 0x00000003
#define CRYPTO_ALG_TYPE_BLKCIPHER 0x00000004
#define CRYPTO_ALG_TYPE_ABLKCIPHER 0x00000005
#define CRYPTO_ALG_TYPE_SHASH 0x0000000e
#define CRYPTO_ALG_ASYNC 0x00000080
/* The two MAY flags go with a request and say what the caller permits; the RES flag goes the other
   way, set on a transform to tell why a key was refused. */
#define CRYPTO_TFM_REQ_MAY_SLEEP 0x00000200
#define CRYPTO_TFM_REQ_MAY_BACKLOG 0x00000400
#define CRYPTO_TFM_RES_BAD_KEY_LEN 0x00200000
#define CRYPTO_MAX_ALG_NAME 64

struct scatterlist;
struct crypto_tfm;
struct crypto_aead;
struct crypto_ablkcipher;
struct crypto_async_request;
struct aead_request;
struct aead_givcrypt_request;
struct ablkcipher_request;
struct skcipher_givcrypt_request;
struct module;

/* err is 0 on success or a negative error number. */
typedef void (*crypto_completion_t)(struct crypto_async_request *req, int err);

/* The part common to both kinds of request. Completion callbacks receive a pointer to this, not to
   the whole request. */
struct crypto_async_request {
	struct list_head list;
	crypto_completion_t complete;
	/* Belongs to the caller, whose callback finds its own state through it. */
	void *data;
	struct crypto_tfm *tfm;
	u32 flags;
};

struct ablkcipher_request {
	struct crypto_async_request base;
	unsigned int nbytes;
	void *info; /* the IV */
	struct scatterlist *src;
	struct scatterlist *dst;
	/* Scratch space for the driver, running on past the structure, so a request needs more memory
	   than its sizeof. */
	void *__ctx[] __attribute__((aligned(8)));
};

/* Associated data is authenticated but not encrypted, and has its own list and length beside the
   text's. */
struct aead_request {
	struct crypto_async_request base;
	unsigned int assoclen;
	/* Leaves out the associated data; when decrypting it includes the tag, by the kernel's
	   convention. */
	unsigned int cryptlen;
	u8 *iv;
	struct scatterlist *assoc;
	struct scatterlist *src;
	struct scatterlist *dst;
	void *__ctx[] __attribute__((aligned(8)));
};

struct ablkcipher_alg {
	int (*setkey)(struct crypto_ablkcipher *tfm, const u8 *key, unsigned int keylen);
	int (*encrypt)(struct ablkcipher_request *req);
	int (*decrypt)(struct ablkcipher_request *req);
	/* The giv variants also produce the IV, where the plain ones take it from the request. */
	int (*givencrypt)(struct skcipher_givcrypt_request *req);
	int (*givdecrypt)(struct skcipher_givcrypt_request *req);
	const char *geniv;
	unsigned int min_keysize;
	unsigned int max_keysize;
	unsigned int ivsize;
};

/* The operations take the typed transform or request, so a driver gets back to its own context
   through the accessors below. */
struct aead_alg {
	int (*setkey)(struct crypto_aead *tfm, const u8 *key, unsigned int keylen);
	int (*setauthsize)(struct crypto_aead *tfm, unsigned int authsize);
	int (*encrypt)(struct aead_request *req);
	int (*decrypt)(struct aead_request *req);
	int (*givencrypt)(struct aead_givcrypt_request *req);
	int (*givdecrypt)(struct aead_givcrypt_request *req);
	const char *geniv;
	unsigned int ivsize;
	unsigned int maxauthsize;
};

struct crypto_type {
	const char *name;
};
extern const struct crypto_type crypto_aead_type;
extern const struct crypto_type crypto_ablkcipher_type;
extern const struct crypto_type crypto_shash_type;

struct crypto_alg {
	struct list_head cra_list;
	struct list_head cra_users;
	u32 cra_flags;
	unsigned int cra_blocksize;
	/* Bytes of driver context that follow each transform's crypto_tfm. */
	unsigned int cra_ctxsize;
	/* Alignment less one: 3 asks for four-byte alignment. */
	unsigned int cra_alignmask;
	int cra_priority;
	int cra_refcnt;
	/* The generic name that several drivers may share; cra_driver_name tells one implementation
	   from another. */
	char cra_name[CRYPTO_MAX_ALG_NAME];
	char cra_driver_name[CRYPTO_MAX_ALG_NAME];
	const struct crypto_type *cra_type;
	/* Only the member matching the type in cra_flags is meaningful, as both occupy the same
	   memory. */
	union {
		struct ablkcipher_alg ablkcipher;
		struct aead_alg aead;
	} cra_u;
	int (*cra_init)(struct crypto_tfm *tfm);
	void (*cra_exit)(struct crypto_tfm *tfm);
	void (*cra_destroy)(struct crypto_alg *alg);
	struct module *cra_module;
};
/* These let drivers write alg.cra_aead as if the union were not there. */
#define cra_ablkcipher cra_u.ablkcipher
#define cra_aead cra_u.aead

int crypto_register_alg(struct crypto_alg *alg);
int crypto_unregister_alg(struct crypto_alg *alg);

struct ablkcipher_tfm {
	unsigned int ivsize;
	unsigned int reqsize;
};
struct aead_tfm {
	unsigned int ivsize;
	unsigned int authsize;
	unsigned int reqsize;
};

/* The part every transform shares. The driver's context follows it directly, so anything that
   embeds a crypto_tfm must keep it last. */
struct crypto_tfm {
	u32 crt_flags;
	union {
		struct ablkcipher_tfm ablkcipher;
		struct aead_tfm aead;
	} crt_u;
	struct crypto_alg *__crt_alg;
	void *__crt_ctx[] __attribute__((aligned(8)));
};
#define crt_ablkcipher crt_u.ablkcipher
#define crt_aead crt_u.aead

/* The wrappers add no data; they exist so that the compiler tells AEAD transforms from block
   ciphers. */
struct crypto_aead {
	struct crypto_tfm base;
};
struct crypto_ablkcipher {
	struct crypto_tfm base;
};

/* Returns the start of the memory behind the transform, which the driver casts to its own
   structure. */
static inline void *crypto_tfm_ctx(struct crypto_tfm *tfm)
{
	return tfm->__crt_ctx;
}
static inline const char *crypto_tfm_alg_name(struct crypto_tfm *tfm)
{
	return tfm->__crt_alg->cra_name;
}
static inline struct crypto_alg *crypto_tfm_alg(struct crypto_tfm *tfm)
{
	return tfm->__crt_alg;
}
static inline u32 crypto_tfm_get_flags(struct crypto_tfm *tfm)
{
	return tfm->crt_flags;
}
/* Adds bits to those already set and cannot clear any. */
static inline void crypto_tfm_set_flags(struct crypto_tfm *tfm, u32 flags)
{
	tfm->crt_flags |= flags;
}
/* Takes both the allocation and the transform within it, because they can differ: in crypto_shash
   the base is not the first member. */
void crypto_destroy_tfm(void *mem, struct crypto_tfm *tfm);
/* XORs size bytes of src into dst, in place. */
void crypto_xor(u8 *dst, const u8 *src, unsigned int size);

/* AEAD. */
static inline struct crypto_tfm *crypto_aead_tfm(struct crypto_aead *tfm)
{
	return &tfm->base;
}
/* The cast holds because base is the first and only member. Nothing checks that the transform
   really is an AEAD; the caller must know. */
static inline struct crypto_aead *__crypto_aead_cast(struct crypto_tfm *tfm)
{
	return (struct crypto_aead *)tfm;
}
/* Gives the driver write access to the per-transform sizes, such as reqsize. */
static inline struct aead_tfm *crypto_aead_crt(struct crypto_aead *tfm)
{
	return &tfm->base.crt_aead;
}
static inline void *crypto_aead_ctx(struct crypto_aead *tfm)
{
	return crypto_tfm_ctx(&tfm->base);
}
static inline unsigned int crypto_aead_ivsize(struct crypto_aead *tfm)
{
	return tfm->base.crt_aead.ivsize;
}
static inline unsigned int crypto_aead_authsize(struct crypto_aead *tfm)
{
	return tfm->base.crt_aead.authsize;
}
static inline unsigned int crypto_aead_blocksize(struct crypto_aead *tfm)
{
	return tfm->base.__crt_alg->cra_blocksize;
}
/* How many bytes the driver wants in each request's context. */
static inline unsigned int crypto_aead_reqsize(struct crypto_aead *tfm)
{
	return tfm->base.crt_aead.reqsize;
}
static inline u32 crypto_aead_get_flags(struct crypto_aead *tfm)
{
	return tfm->base.crt_flags;
}
static inline void crypto_aead_set_flags(struct crypto_aead *tfm, u32 flags)
{
	tfm->base.crt_flags |= flags;
}
/* Leaves other bits alone: clearing 0x200 from 0x600 leaves 0x400. */
static inline void crypto_aead_clear_flags(struct crypto_aead *tfm, u32 flags)
{
	tfm->base.crt_flags &= ~flags;
}
/* Reads the transform stored in the request, so that must be set before a driver is handed the
   request. */
static inline struct crypto_aead *crypto_aead_reqtfm(struct aead_request *req)
{
	return __crypto_aead_cast(req->base.tfm);
}
static inline void *aead_request_ctx(struct aead_request *req)
{
	return req->__ctx;
}
/* Runs the callback directly, in the caller's context and without a null check, so a callback must
   have been set. Since the callback may free the request, do not touch it afterwards. */
static inline void aead_request_complete(struct aead_request *req, int err)
{
	req->base.complete(&req->base, err);
}

struct crypto_aead *crypto_alloc_aead(const char *alg_name, u32 type, u32 mask);
static inline void crypto_free_aead(struct crypto_aead *tfm)
{
	crypto_destroy_tfm(tfm, crypto_aead_tfm(tfm));
}
int crypto_aead_setkey(struct crypto_aead *tfm, const u8 *key, unsigned int keylen);
int crypto_aead_setauthsize(struct crypto_aead *tfm, unsigned int authsize);
/* A result of 0 means finished; -EINPROGRESS means the callback will report the outcome, and the
   request must stay alive until then. */
int crypto_aead_encrypt(struct aead_request *req);
int crypto_aead_decrypt(struct aead_request *req);
struct aead_request *aead_request_alloc(struct crypto_aead *tfm, gfp_t gfp);
static inline void aead_request_free(struct aead_request *req)
{
	kfree(req);
}
/* Replaces all three fields, earlier flags included, but leaves the transform as it is. */
static inline void aead_request_set_callback(struct aead_request *req, u32 flags, crypto_completion_t complete,
	void *data)
{
	req->base.complete = complete;
	req->base.data = data;
	req->base.flags = flags;
}
/* Stores the pointers only, so the lists and the IV must last until the operation ends. */
static inline void aead_request_set_crypt(struct aead_request *req, struct scatterlist *src, struct scatterlist *dst,
	unsigned int cryptlen, u8 *iv)
{
	req->src = src;
	req->dst = dst;
	req->cryptlen = cryptlen;
	req->iv = iv;
}
/* Independent of aead_request_set_crypt: a reused request keeps its old associated data until this
   is called again. */
static inline void aead_request_set_assoc(struct aead_request *req, struct scatterlist *assoc, unsigned int assoclen)
{
	req->assoc = assoc;
	req->assoclen = assoclen;
}

/* Block ciphers. */
static inline struct crypto_tfm *crypto_ablkcipher_tfm(struct crypto_ablkcipher *tfm)
{
	return &tfm->base;
}
/* Valid for the same reason as the AEAD cast: base is the sole member. */
static inline struct crypto_ablkcipher *__crypto_ablkcipher_cast(struct crypto_tfm *tfm)
{
	return (struct crypto_ablkcipher *)tfm;
}
static inline void *crypto_ablkcipher_ctx(struct crypto_ablkcipher *tfm)
{
	return crypto_tfm_ctx(&tfm->base);
}
static inline unsigned int crypto_ablkcipher_ivsize(struct crypto_ablkcipher *tfm)
{
	return tfm->base.crt_ablkcipher.ivsize;
}
/* Comes from the algorithm, whereas the IV size comes from the transform itself. */
static inline unsigned int crypto_ablkcipher_blocksize(struct crypto_ablkcipher *tfm)
{
	return tfm->base.__crt_alg->cra_blocksize;
}
static inline u32 crypto_ablkcipher_get_flags(struct crypto_ablkcipher *tfm)
{
	return tfm->base.crt_flags;
}
static inline void crypto_ablkcipher_set_flags(struct crypto_ablkcipher *tfm, u32 flags)
{
	tfm->base.crt_flags |= flags;
}
static inline struct crypto_ablkcipher *crypto_ablkcipher_reqtfm(struct ablkcipher_request *req)
{
	return __crypto_ablkcipher_cast(req->base.tfm);
}
/* Per-request scratch, unlike crypto_ablkcipher_ctx, which all requests on one transform share. */
static inline void *ablkcipher_request_ctx(struct ablkcipher_request *req)
{
	return req->__ctx;
}

struct crypto_ablkcipher *crypto_alloc_ablkcipher(const char *alg_name, u32 type, u32 mask);
static inline void crypto_free_ablkcipher(struct crypto_ablkcipher *tfm)
{
	crypto_destroy_tfm(tfm, crypto_ablkcipher_tfm(tfm));
}
int crypto_ablkcipher_setkey(struct crypto_ablkcipher *tfm, const u8 *key, unsigned int keylen);
/* Follows the AEAD calls' rule for results and the request's lifetime. */
int crypto_ablkcipher_encrypt(struct ablkcipher_request *req);
int crypto_ablkcipher_decrypt(struct ablkcipher_request *req);
struct ablkcipher_request *ablkcipher_request_alloc(struct crypto_ablkcipher *tfm, gfp_t gfp);
static inline void ablkcipher_request_free(struct ablkcipher_request *req)
{
	kfree(req);
}
static inline void ablkcipher_request_set_callback(struct ablkcipher_request *req, u32 flags,
	crypto_completion_t complete, void *data)
{
	req->base.complete = complete;
	req->base.data = data;
	req->base.flags = flags;
}
/* The IV travels in the untyped info field, whose length is the transform's ivsize. As with AEAD,
   nothing is copied here. */
static inline void ablkcipher_request_set_crypt(struct ablkcipher_request *req, struct scatterlist *src,
	struct scatterlist *dst, unsigned int nbytes, void *iv)
{
	req->src = src;
	req->dst = dst;
	req->nbytes = nbytes;
	req->info = iv;
}
#endif
