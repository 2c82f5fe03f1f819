/*
 * Gives AES's shortest and longest key and its block, in bytes.
 */
#ifndef _CRYPTO_AES_H
#define _CRYPTO_AES_H
#define AES_MIN_KEY_SIZE 16
#define AES_MAX_KEY_SIZE 32
#define AES_BLOCK_SIZE 16
#endif
