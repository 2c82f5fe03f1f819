/*
 * Lays out MD5's running state and gives its sizes in bytes.
 */
#ifndef _CRYPTO_MD5_H
#define _CRYPTO_MD5_H
#include <linux/types.h>
#define MD5_DIGEST_SIZE 16
#define MD5_HMAC_BLOCK_SIZE 64
struct md5_state {
	u32 hash[MD5_DIGEST_SIZE / 4];
	u32 block[16];
	u64 byte_count;
};
#endif
