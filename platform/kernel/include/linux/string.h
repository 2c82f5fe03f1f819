/*
 * Declares the memory and string routines for kernel code.
 */
#ifndef _LINUX_STRING_H
#define _LINUX_STRING_H
#include <linux/types.h>
void *memcpy(void *dst, const void *src, size_t n);
void *memmove(void *dst, const void *src, size_t n);
void *memset(void *dst, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
size_t strlen(const char *s);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t n);
char *strcpy(char *dst, const char *src);
char *strncpy(char *dst, const char *src, size_t n);
char *strstr(const char *hay, const char *needle);
/* Defined before the prototype, so declaration and calls alike become kh_strlcpy and cannot clash
   with a C library's strlcpy. */
#define strlcpy kh_strlcpy
size_t strlcpy(char *dst, const char *src, size_t size);
#endif
