/* do_div(n, base): divides the 64-bit n in place by the 32-bit base and
 * yields the remainder, as 32-bit kernels must divide 64-bit numbers. */
#ifndef _ASM_DIV64_H
#define _ASM_DIV64_H
#include <linux/types.h>
#define do_div(n, base)                                                                                                \
	({                                                                                                                 \
		u32 __base = (base);                                                                                           \
		u32 __rem = (u32)((n) % __base);                                                                               \
		(n) /= __base;                                                                                                 \
		__rem;                                                                                                         \
	})
#endif
