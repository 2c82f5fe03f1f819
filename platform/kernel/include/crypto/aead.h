/*
 * Wraps an AEAD request with a sequence number and a buffer for the generated IV. The transform is
 * found through the embedded request.
 */
#ifndef _CRYPTO_AEAD_H
#define _CRYPTO_AEAD_H
#include <linux/crypto.h>
struct aead_givcrypt_request {
	u64 seq;
	u8 *giv;
	/* Must stay last, because it ends in a context of variable length. */
	struct aead_request areq;
};
static inline struct crypto_aead *aead_givcrypt_reqtfm(struct aead_givcrypt_request *req)
{
	return crypto_aead_reqtfm(&req->areq);
}
struct aead_givcrypt_request *aead_givcrypt_alloc(struct crypto_aead *tfm, gfp_t gfp);
static inline void aead_givcrypt_free(struct aead_givcrypt_request *req)
{
	kfree(req);
}
static inline void aead_givcrypt_set_giv(struct aead_givcrypt_request *req, u8 *giv, u64 seq)
{
	req->giv = giv;
	req->seq = seq;
}
int crypto_aead_givencrypt(struct aead_givcrypt_request *req);
#endif
