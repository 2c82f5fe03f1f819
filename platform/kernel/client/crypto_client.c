/* The crypto interface's user side for the tests and the benchmark. */
#include <crypto/aead.h>
#include <linux/err.h>
#include <linux/scatterlist.h>
#include <linux/slab.h>
#include "platform/kernel/client/crypto_client.h"

/* One operation in flight. The scatterlists and the generated IV live here because the request
   points at them until it completes. */
struct kc_req {
	void *req;
	int aead;
	int result;
	unsigned char giv[16];
	struct scatterlist assoc[1];
	struct scatterlist src[2];
};

void *kc_open(const char *name, int aead)
{
	void *tfm = aead ? (void *)crypto_alloc_aead(name, 0, 0) : (void *)crypto_alloc_ablkcipher(name, 0, 0);
	/* The allocators report failure as an error code inside the pointer; callers see plain NULL
	   instead. */
	return IS_ERR(tfm) ? NULL : tfm;
}

void kc_close(void *tfm, int aead)
{
	if (aead)
		crypto_free_aead(tfm);
	else
		crypto_free_ablkcipher(tfm);
}

int kc_setkey(void *tfm, int aead, const unsigned char *key, unsigned int len, unsigned int *flags)
{
	int err;

	if (aead) {
		err = crypto_aead_setkey(tfm, key, len);
		*flags = crypto_aead_get_flags(tfm);
	} else {
		err = crypto_ablkcipher_setkey(tfm, key, len);
		*flags = crypto_ablkcipher_get_flags(tfm);
	}
	return err;
}

int kc_setauthsize(void *tfm, unsigned int authsize)
{
	return crypto_aead_setauthsize(tfm, authsize);
}

/* Runs on asynchronous completion. An operation that finishes within the submit call does not come
   here: its outcome is in *ret, and kc_result still says KC_PENDING. */
static void done(struct crypto_async_request *base, int err)
{
	struct kc_req *r = base->data;
	r->result = err;
}

static struct kc_req *new_req(int aead)
{
	struct kc_req *r = kzalloc(sizeof(*r), GFP_KERNEL);

	r->aead = aead;
	r->result = KC_PENDING;
	return r;
}

struct kc_req *kc_aead(void *tfm, int op, unsigned char *buf, unsigned int assoclen, unsigned int cryptlen,
	unsigned char *second, unsigned int first_len, int *ret)
{
	struct crypto_aead *aead = tfm;
	/* On decryption cryptlen already includes the ICV, so no room is added. */
	unsigned int ivsize = crypto_aead_ivsize(aead), icv_room = op == KC_DECRYPT ? 0 : 32;
	struct kc_req *r = new_req(1);
	struct aead_givcrypt_request *greq = NULL;
	struct aead_request *req;
	/* With assoclen 8 and ivsize 16, the IV is at buf + 8 and the payload at buf + 24. */
	unsigned char *payload = buf + assoclen + ivsize;

	if (op == KC_GIVENCRYPT) {
		greq = aead_givcrypt_alloc(aead, GFP_KERNEL);
		aead_givcrypt_set_giv(greq, r->giv, 0);
		req = &greq->areq;
		/* kc_free must release the outer allocation, not the areq inside it. */
		r->req = greq;
	} else {
		req = aead_request_alloc(aead, GFP_KERNEL);
		r->req = req;
	}
	/* The list entry is never empty; the true length, even 0, is given to the request below. */
	sg_init_one(r->assoc, buf, assoclen ? assoclen : 1);
	if (second) {
		sg_init_table(r->src, 2);
		sg_set_buf(&r->src[0], payload, first_len);
		/* Encrypting 64 bytes with first_len 20 puts 44 in second, plus 32 of room: 76. */
		sg_set_buf(&r->src[1], second, cryptlen - first_len + icv_room);
	} else {
		sg_init_one(r->src, payload, cryptlen + icv_room);
	}
	aead_request_set_callback(req, 0, done, r);
	aead_request_set_assoc(req, r->assoc, assoclen);
	/* Source and destination are the same list, so the result overwrites the payload. */
	aead_request_set_crypt(req, r->src, r->src, cryptlen, buf + assoclen);
	if (op == KC_GIVENCRYPT)
		*ret = crypto_aead_givencrypt(greq);
	else
		*ret = op == KC_DECRYPT ? crypto_aead_decrypt(req) : crypto_aead_encrypt(req);
	return r;
}

struct kc_req *kc_cipher(void *tfm, int decrypt, unsigned char *buf, unsigned int len, unsigned char *iv, int *ret)
{
	struct kc_req *r = new_req(0);
	struct ablkcipher_request *req = ablkcipher_request_alloc(tfm, GFP_KERNEL);

	r->req = req;
	sg_init_one(r->src, buf, len ? len : 1);
	ablkcipher_request_set_callback(req, 0, done, r);
	ablkcipher_request_set_crypt(req, r->src, r->src, len, iv);
	*ret = decrypt ? crypto_ablkcipher_decrypt(req) : crypto_ablkcipher_encrypt(req);
	return r;
}

int kc_result(const struct kc_req *r)
{
	return r->result;
}

const unsigned char *kc_giv(const struct kc_req *r)
{
	return r->giv;
}

/* Call this only after the operation has finished, since a late completion would write to r. */
void kc_free(struct kc_req *r)
{
	kfree(r->req);
	kfree(r);
}
