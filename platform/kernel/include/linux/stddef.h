/*
 * Maps offsetof onto the compiler's builtin, which gives a constant usable in static assertions.
 */
#ifndef _LINUX_STDDEF_H
#define _LINUX_STDDEF_H
#include <linux/types.h>
#define offsetof(type, member) __builtin_offsetof(type, member)
#endif
