// A user of the kernel's crypto interface, written as kernel C like the
// kernel's own test module, with plain types for the C++ tests and the
// benchmark. Buffers handed to it must come from kh_user_alloc.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct kc_req;
enum { KC_ENCRYPT = 0, KC_DECRYPT = 1, KC_GIVENCRYPT = 2 };
#define KC_PENDING (-100001)

void *kc_open(const char *name, int aead);
void kc_close(void *tfm, int aead);
// Returns setkey's result; *flags gets the transform's flags.
int kc_setkey(void *tfm, int aead, const unsigned char *key, unsigned int len, unsigned int *flags);
int kc_setauthsize(void *tfm, unsigned int authsize);
// buf holds associated data, IV and payload back to back (with room for the
// ICV). With second set, the payload is split: first_len bytes in buf, the
// rest (and ICV room) in second. *ret gets the submit result.
struct kc_req *kc_aead(void *tfm, int op, unsigned char *buf, unsigned int assoclen, unsigned int cryptlen,
	unsigned char *second, unsigned int first_len, int *ret);
struct kc_req *kc_cipher(void *tfm, int decrypt, unsigned char *buf, unsigned int len, unsigned char *iv, int *ret);
// The completion's result, or KC_PENDING.
int kc_result(const struct kc_req *r);
const unsigned char *kc_giv(const struct kc_req *r);
void kc_free(struct kc_req *r);

#ifdef __cplusplus
}
#endif
