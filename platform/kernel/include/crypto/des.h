/*
 * Gives DES and triple-DES block sizes and the triple-DES key size, in bytes.
 */
#ifndef _CRYPTO_DES_H
#define _CRYPTO_DES_H
#define DES_BLOCK_SIZE 8
#define DES3_EDE_KEY_SIZE 24
#define DES3_EDE_BLOCK_SIZE 8
#endif
